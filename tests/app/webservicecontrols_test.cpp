/*
 * Turns form descriptions in XML into input widgets on a panel and reads the widgets back as a URL
 * query. Description and Control put the XML text together, Load parses it, BuildControls creates
 * the widgets as children of the panel, and GeneratedControls and WebQueryParts find them there
 * again. The panel is thus the state these calls share, and the object names taken from the XML
 * are the keys. Being widget tests, they need a QApplication to exist before they run.
 */
#include "app/ui/WebServiceControls.h"

#include "app/WebServiceFormXML.h"
#include "app/WebServiceRequest.h"
#include "model/Exception.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

// Wraps the controls in a document with an XML declaration, without which Load refuses the text.
QString Description(const QString& controls) {
    return QStringLiteral("<?xml version=\"1.0\"?><d><webservice><url>http://h/</url></webservice>") + controls +
           QStringLiteral("</d>");
}

// The three-argument form of arg fills the places in one pass, so a percent sign in a value is not
// taken for another place. The extra elements go in as they are, so mark-up meant as text must
// come already escaped, as in &lt;b&gt;.
QString Control(const QString& name, const QString& type, const QString& more = QString()) {
    return QStringLiteral("<control><name>%1</name><type>%2</type>%3</control>").arg(name, type, more);
}

TEST(WebServiceControls, EveryTypePlacedNamedAndHinted) {
    TWebServiceFormXML form;
    ASSERT_TRUE(form.Load(Description(
        Control(QStringLiteral("Intro"), QStringLiteral("Label"), QStringLiteral("<caption>Pick &lt;b&gt;one&lt;/b&gt;</caption>")) +
        Control(QStringLiteral("Site"), QStringLiteral("Edit"),
                QStringLiteral("<left>0</left><hint>Site name|The &lt;i&gt;site&lt;/i&gt; to query</hint>"
                               "<right>5</right><botttom>7</botttom>")) +
        Control(QStringLiteral("site"), QStringLiteral("Edit")) + // same name: not created
        Control(QStringLiteral("Pin"), QStringLiteral("Password"), QStringLiteral("<left>140</left><top>300</top><width>90</width>")) +
        Control(QStringLiteral("From"), QStringLiteral("Date")) + Control(QStringLiteral("At"), QStringLiteral("Time")) +
        Control(QStringLiteral("Stamp"), QStringLiteral("Timestamp")) +
        Control(QStringLiteral("Adults"), QStringLiteral("CheckBox"), QStringLiteral("<caption>Adults only</caption>")) +
        Control(QStringLiteral("Any"), QStringLiteral("RadioButton")) +
        Control(QStringLiteral("Species"), QStringLiteral("DropDownList"),
                QStringLiteral("<selections>Grey wolf,Red fox</selections><values>wolf,fox</values>")) +
        Control(QStringLiteral("Areas"), QStringLiteral("MultiSelect"), QStringLiteral("<selections>N,S</selections>")) +
        Control(QStringLiteral("Odd"), QStringLiteral("Slider")) + // unknown type: skipped
        Control(QString(), QStringLiteral("Edit")))));
    QWidget panel;
    auto* existing = new QLabel(&panel); // the panel's own child counts for generated names
    existing->move(0, 0);
    QStringList entered;
    BuildControls(form, &panel, [&](QWidget* w) { entered << w->objectName(); });
    const QList<QWidget*> made = GeneratedControls(&panel);
    QStringList names;
    for (QWidget* w : made) names << w->objectName();
    // The second "site" and the Slider leave no widget. Ten named controls and the panel's own
    // label make eleven children, so the control without a name is the twelfth.
    EXPECT_EQ(names, (QStringList{"Intro", "Site", "Pin", "From", "At", "Stamp", "Adults", "Any", "Species", "Areas",
                                  "control12"}));
    auto* label = panel.findChild<QLabel*>(QStringLiteral("Intro"));
    EXPECT_EQ(label->text(), QStringLiteral("Pick <b>one</b>"));
    // Plain text format makes the label show the tags as characters instead of rendering them.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    auto* site = panel.findChild<QLineEdit*>(QStringLiteral("Site"));
    EXPECT_EQ(site->x(), 25);                  // no left given
    EXPECT_EQ(site->y(), label->y() + 25);     // below the last control
    EXPECT_EQ(site->width(), site->sizeHint().width()); // right and botttom have no effect
    // The hint is split at the bar: the part before it becomes the tool tip, wrapped in a
    // paragraph, and the part after it the status tip.
    EXPECT_EQ(site->toolTip(), QStringLiteral("<p>Site name</p>"));
    EXPECT_EQ(site->statusTip(), QStringLiteral("The <i>site</i> to query"));
    auto* pin = panel.findChild<QLineEdit*>(QStringLiteral("Pin"));
    EXPECT_EQ(pin->echoMode(), QLineEdit::Password);
    EXPECT_EQ(pin->geometry().topLeft(), QPoint(140, 300));
    EXPECT_EQ(pin->width(), 90);
    EXPECT_EQ(panel.findChild<QDateTimeEdit*>(QStringLiteral("From"))->displayFormat(), QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(panel.findChild<QDateTimeEdit*>(QStringLiteral("At"))->displayFormat(), QStringLiteral("HH:mm:ss"));
    auto* stamp = panel.findChild<QDateTimeEdit*>(QStringLiteral("Stamp"));
    EXPECT_EQ(stamp->displayFormat(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A timestamp starts at the current time; five seconds are allowed for a slow run.
    EXPECT_LE(qAbs(stamp->dateTime().secsTo(QDateTime::currentDateTime())), 5);
    auto* species = panel.findChild<QComboBox*>(QStringLiteral("Species"));
    ASSERT_EQ(species->count(), 2);
    // Selections and values are paired by position, so the second entry shows "Red fox" and
    // carries the key "fox".
    EXPECT_EQ(species->itemData(1).toString(), QStringLiteral("fox"));
    auto* areas = panel.findChild<QListWidget*>(QStringLiteral("Areas"));
    ASSERT_EQ(areas->count(), 2);
    EXPECT_TRUE(areas->item(0)->flags() & Qt::ItemIsUserCheckable);

    // The query: empty values and unchecked boxes add nothing; the combo gives its key.
    site->setText(QStringLiteral("Grey ridge"));
    panel.findChild<QCheckBox*>(QStringLiteral("Adults"))->setChecked(true);
    species->setCurrentIndex(1);
    QList<QPair<QString, QString>> parts = WebQueryParts(&panel);
    // The date and time fields start with values that depend on the clock, so they are taken out
    // before the comparison. As erase returns the next element, the loop header must not advance
    // as well.
    for (auto it = parts.begin(); it != parts.end();)
        it = (it->first == "From" || it->first == "At" || it->first == "Stamp") ? parts.erase(it) : it + 1;
    // The pairs keep the order in which the controls were built. The empty Pin, the unchecked
    // radio button and the list with nothing checked are left out.
    EXPECT_EQ(BuildWebQuery(parts), QStringLiteral("Site=Grey%20ridge&Adults=checked&Species=fox"));

    // Building again replaces the controls rather than doubling them.
    BuildControls(form, &panel);
    // Eleven again, not twenty-two, as the first set has to be gone.
    EXPECT_EQ(GeneratedControls(&panel).size(), 11);
}

TEST(WebServiceControls, NameThatIsNoIdentifierEndsTheBuilding) {
    TWebServiceFormXML form;
    // Load accepts the name with the blank; it is the building that has to fail on it, with an
    // exception.
    ASSERT_TRUE(form.Load(Description(Control(QStringLiteral("two words"), QStringLiteral("Edit")))));
    QWidget panel;
    EXPECT_THROW(BuildControls(form, &panel), Exception);
}

} // namespace
