/*
 * Tests how window bounds, control values and menu states go to the settings store and come back.
 * TSampleForm builds the same dialog each time; SaveControls() writes it under sections made from
 * object names, and RestoreControls() applies them to the same dialog or to a new one with the
 * same name. The tests change the controls between the two calls, so a value that matches
 * afterwards must come from the store. KeepOnScreen() is tested apart from this with plain
 * rectangles.
 */
#include "support/ColorButton.h"
#include "settings/support/StoreFixture.h"

#include "controls/ControlSettings.h"
#include "controls/RadioGroup.h"
#include "controls/SpinEditDouble.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Makes a child that its parent owns and gives it the object name under which its value is stored.
// The parent needs its layout before this call, otherwise the child is created but not laid out.
template <class T>
T* Add(QWidget* parent, const char* name) {
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    if (parent->layout()) parent->layout()->addWidget(w);
    return w;
}

// A dialog with one control of every kind the store keeps, some inside named
// containers (a group box, a tab page) and some without a name.
struct TSampleForm {
    explicit TSampleForm(const char* name) {
        form.setObjectName(QString::fromLatin1(name));
        // The restore test for odd values relies on both sizes: 200 by 150 as the minimum and 320
        // by 240 as the designed size.
        form.setMinimumSize(200, 150);
        form.resize(320, 240);
        // A layout constructed with a widget installs itself there, so the pointer need not be
        // kept.
        new QVBoxLayout(&form);
        group = Add<QGroupBox>(&form, "GroupBox1");
        new QVBoxLayout(group);
        check = Add<QCheckBox>(group, "CheckBox1");
        radios = Add<TRadioGroup>(&form, "RadioGroupKind");
        radios->SetItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        radio = Add<QRadioButton>(&form, "RadioButton1");
        combo = Add<QComboBox>(&form, "ComboBox1");
        combo->addItems({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
        tabs = Add<QTabWidget>(&form, "Pages");
        // Has no parent at first; addTab() hands it to the tab widget, which then owns it.
        page = new QWidget;
        page->setObjectName(QStringLiteral("PageOutput"));
        new QVBoxLayout(page);
        tabs->addTab(page, QStringLiteral("Output"));
        spin = Add<QSpinBox>(page, "SpinEdit1");
        // A QSpinBox starts with the range 0 to 99, which would turn the -42 used below into 0.
        spin->setRange(-100, 100);
        number = Add<QDoubleSpinBox>(page, "NumberEdit1");
        number->setRange(-1e6, 1e6);
        // With the default of two decimals 1234.5678 would be rounded to 1234.57 before it is ever
        // saved.
        number->setDecimals(4);
        colour = Add<TSpeedButtonColor>(page, "ColorButton1");
        edit = Add<QLineEdit>(page, "Edit1");
        password = Add<QLineEdit>(page, "EditPassword");
        password->setEchoMode(QLineEdit::Password);
        floatSpin = Add<TSpinEditDouble>(page, "SpinDouble1");
        unnamed = Add<QLineEdit>(page, "");
    }
    // Owns all the widgets below, directly or through a container, so those pointers are valid
    // only as long as this object.
    QDialog form;
    QGroupBox* group;
    QCheckBox* check;
    TRadioGroup* radios;
    QRadioButton* radio;
    QComboBox* combo;
    QTabWidget* tabs;
    QWidget* page;
    QSpinBox* spin;
    QDoubleSpinBox* number;
    TSpeedButtonColor* colour;
    QLineEdit* edit;
    QLineEdit* password;
    TSpinEditDouble* floatSpin;
    QLineEdit* unnamed;
};

class ControlsTest : public StoreFixture {};

TEST_F(ControlsTest, EveryControlKindComesBackOnAFreshForm) {
    {
        // The inner block destroys this form before the next one is built, so nothing can carry
        // over except through the store.
        TSampleForm f("FormSample");
        f.form.move(40, 30);
        f.form.resize(300, 220);
        f.check->setChecked(true);
        f.radios->SetItemIndex(2);
        f.radio->setChecked(true);
        f.combo->setCurrentIndex(1);
        f.spin->setValue(-42);
        f.number->setValue(1234.5678);
        f.colour->SetColor(0x00336699);
        f.edit->setText(QStringLiteral("some text"));
        f.password->setText(QStringLiteral("hunter2"));
        f.floatSpin->SetValue(7);
        f.unnamed->setText(QStringLiteral("not kept"));
        SaveControls(*store, &f.form, QString(), true);
    }
    QFile file(FilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_FALSE(text.contains("hunter2"));
    EXPECT_FALSE(text.contains("not kept"));
    // The password is kept, but outside the file. The unnamed edit and the TSpinEditDouble are not
    // kept at all.
    EXPECT_FALSE(text.contains("SpinDouble1"));

    TSampleForm g("FormSample");
    // Differs from the 7 set on the saved form: if this kind of control were stored, the restore
    // would turn the 3 into 7.
    g.floatSpin->SetValue(3);
    RestoreControls(*store, &g.form, QString(), true);
    EXPECT_EQ(g.form.pos(), QPoint(40, 30));
    EXPECT_EQ(g.form.size(), QSize(300, 220));
    EXPECT_TRUE(g.check->isChecked());
    EXPECT_EQ(g.radios->ItemIndex(), 2);
    EXPECT_TRUE(g.radio->isChecked());
    EXPECT_EQ(g.combo->currentIndex(), 1);
    EXPECT_EQ(g.spin->value(), -42);
    EXPECT_DOUBLE_EQ(g.number->value(), 1234.5678);
    EXPECT_EQ(g.colour->Color(), 0x00336699);
    EXPECT_EQ(g.edit->text(), QStringLiteral("some text"));
    EXPECT_EQ(g.password->text(), QStringLiteral("hunter2"));
    EXPECT_EQ(g.floatSpin->Value(), 3.0);
    EXPECT_TRUE(g.unnamed->text().isEmpty());
    EXPECT_TRUE(messages->Messages.isEmpty()) << messages->Messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ControlsTest, ControlsAreKeptUnderTheirFullPath) {
    TSampleForm first("Form1");
    TSampleForm second("Form2");
    // The section is the path of the containers, and the control's own name is left out because it
    // serves as the key inside the section.
    EXPECT_EQ(ControlSection(first.check, QString()), QStringLiteral("Form1\\GroupBox1"));
    // The sub-section comes last. The path goes straight from Pages to PageOutput, without the
    // stacked widget that Qt puts between a tab widget and its pages.
    EXPECT_EQ(ControlSection(first.spin, QStringLiteral("Service A")), QStringLiteral("Form1\\Pages\\PageOutput\\Service A"));
    // Two forms whose group boxes share a name keep their own values.
    first.check->setChecked(true);
    second.check->setChecked(false);
    SaveControls(*store, &first.form, QString(), true);
    SaveControls(*store, &second.form, QString(), true);
    // Both boxes are flipped after saving. With a shared section the second save would overwrite
    // the first, and both would come back unchecked.
    first.check->setChecked(false);
    second.check->setChecked(true);
    RestoreControls(*store, &first.form, QString(), true);
    RestoreControls(*store, &second.form, QString(), true);
    EXPECT_TRUE(first.check->isChecked());
    EXPECT_FALSE(second.check->isChecked());
}

TEST_F(ControlsTest, ASubSectionKeepsControlValuesApartButNotTheBounds) {
    TSampleForm f("FormService");
    f.form.move(50, 60);
    f.edit->setText(QStringLiteral("one"));
    SaveControls(*store, &f.form, QStringLiteral("One"), true);
    f.edit->setText(QStringLiteral("two"));
    SaveControls(*store, &f.form, QStringLiteral("Two"), true);
    // Moves the form away from the saved place, so that the position check after the restore means
    // something.
    f.form.move(0, 0);
    RestoreControls(*store, &f.form, QStringLiteral("One"), true);
    EXPECT_EQ(f.edit->text(), QStringLiteral("one"));
    EXPECT_EQ(f.form.pos(), QPoint(50, 60)); // bounds are read where they were written
    RestoreControls(*store, &f.form, QStringLiteral("Two"), true);
    EXPECT_EQ(f.edit->text(), QStringLiteral("two"));
}

TEST_F(ControlsTest, StoredValuesThatDoNotFitLeaveTheControlSensible) {
    TSampleForm f("FormOdd");
    // The combo box stands directly on the form, so its section is just FormOdd, the one that also
    // holds the bounds.
    const QString s = ControlSection(f.combo, QString());
    // A width not above the minimum keeps the designed width; left and top apply anyway.
    store->WriteInteger(QStringLiteral("FormOdd"), QStringLiteral("Form Width"), 200);
    // Height is judged apart from width: 180 is above the minimum of 150 and is taken, while the
    // stored width of 200 only equals its minimum, which gives 320 by 180.
    store->WriteInteger(QStringLiteral("FormOdd"), QStringLiteral("Form Height"), 180);
    store->WriteInteger(QStringLiteral("FormOdd"), QStringLiteral("Form Left"), 25);
    store->WriteInteger(QStringLiteral("FormOdd"), QStringLiteral("Form Top"), 35);
    // The combo box has three items, so the last valid index is 2.
    store->WriteInteger(s, QStringLiteral("ComboBox1"), 7);
    f.combo->setCurrentIndex(0);
    RestoreControls(*store, &f.form, QString(), true);
    EXPECT_EQ(f.form.size(), QSize(320, 180));
    EXPECT_EQ(f.form.pos(), QPoint(25, 35));
    EXPECT_EQ(f.combo->currentIndex(), -1); // an index past the items selects nothing

    // A stored text selects the matching item (case-insensitive) and is ignored otherwise.
    store->WriteString(s, QStringLiteral("ComboBox1"), QStringLiteral("gamma"));
    RestoreControls(*store, &f.form, QString(), true);
    EXPECT_EQ(f.combo->currentIndex(), 2);
    // Delta is not among the items, so the selection made by the previous restore, Gamma at index
    // 2, has to stay.
    store->WriteString(s, QStringLiteral("ComboBox1"), QStringLiteral("Delta"));
    RestoreControls(*store, &f.form, QString(), true);
    EXPECT_EQ(f.combo->currentIndex(), 2);

    // A window saved on a screen that is gone comes back onto a visible one.
    store->WriteInteger(QStringLiteral("FormOdd"), QStringLiteral("Form Left"), 50000);
    store->WriteInteger(QStringLiteral("FormOdd"), QStringLiteral("Form Top"), -9000);
    RestoreControls(*store, &f.form, QString(), false);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Only the top left corner of 10 by 10 pixels has to be visible, so the check does not depend
    // on the size of the screen.
    EXPECT_TRUE(screen.contains(QRect(f.form.pos(), QSize(10, 10)))) << f.form.x() << "," << f.form.y();
}

// Needs no fixture and no real window, since the screens are passed in as rectangles.
TEST(KeepOnScreen, MovesOnlyWindowsThatCannotBeReached) {
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    struct Case {
        QRect window, expected;
    };
    // Each pair is the window and where it should end up, as x, y, width and height. The screens
    // together end at x = 1920 + 1280 = 3200, so the window at 5000 with a width of 400 moves to
    // 3200 - 400 = 2800 and keeps its y. The one at y = -500 only has to come down to 0. A window
    // larger than the screen takes the screen's full size.
    const Case cases[] = {
        {QRect(100, 100, 400, 300), QRect(100, 100, 400, 300)},      // on the first screen
        {QRect(2000, 500, 400, 300), QRect(2000, 500, 400, 300)},    // on the second
        {QRect(1800, 10, 400, 300), QRect(1800, 10, 400, 300)},      // across both
        {QRect(5000, 100, 400, 300), QRect(2800, 100, 400, 300)},    // right of everything
        {QRect(100, -500, 400, 300), QRect(100, 0, 400, 300)},       // above: title bar out of reach
        {QRect(-3000, 2000, 4000, 3000), QRect(0, 0, 1920, 1080)},   // too big: shrunk onto a screen
    };
    for (const Case& c : cases) EXPECT_EQ(KeepOnScreen(c.window, screens), c.expected) << c.window.x();
}

TEST_F(ControlsTest, MenuItemsTakeTheirStoredState) {
    QMenuBar bar;
    QMenu* file = bar.addMenu(QStringLiteral("File"));
    file->menuAction()->setObjectName(QStringLiteral("MenuFile"));
    QAction* open = file->addAction(QStringLiteral("Open"));
    open->setObjectName(QStringLiteral("MenuOpen"));
    // An action that is not checkable ignores setChecked(), so the stored check mark could not be
    // applied without this.
    open->setCheckable(true);
    QAction* sep = file->addSeparator();
    sep->setObjectName(QStringLiteral("Sep"));
    // Each item has its own section below the given one. The plain name holds the check mark, and
    // the endings _visible and _enabled hold the other two states.
    store->WriteBool(QStringLiteral("Services\\MenuOpen"), QStringLiteral("MenuOpen_visible"), false);
    store->WriteBool(QStringLiteral("Services\\MenuOpen"), QStringLiteral("MenuOpen_enabled"), false);
    store->WriteBool(QStringLiteral("Services\\MenuOpen"), QStringLiteral("MenuOpen"), true);
    store->WriteBool(QStringLiteral("Services\\Sep"), QStringLiteral("Sep_visible"), false);
    RestoreMenu(*store, &bar, QStringLiteral("Services"));
    EXPECT_FALSE(open->isVisible());
    EXPECT_FALSE(open->isEnabled());
    EXPECT_TRUE(open->isChecked());
    // Stays visible although false is stored for it: separators do not take a stored state.
    EXPECT_TRUE(sep->isVisible());
    EXPECT_TRUE(file->menuAction()->isVisible()); // nothing stored: unchanged
}

} // namespace
