/*
 * Turns a loaded form description into live widgets on a panel and later reads their contents back
 * as name and value pairs. BuildControls removes what it built before, makes one widget per entry
 * through Create, and marks each with a property. No list of the widgets is kept:
 * GeneratedControls finds them again by that mark, and WebQueryParts relies on it, with the object
 * names serving as the query names.
 */
#include "app/ui/WebServiceControls.h"

#include "app/WebServiceFormXML.h"
#include "model/Exception.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QWidget>

namespace {

// Name of the dynamic property that marks generated widgets. Other widgets on the panel lack it,
// so they survive a rebuild and stay out of the query.
const char* const GeneratedMark = "ostrelWebServiceControl";

// Passes focus-in events to the callback and returns false, so the widget still handles them
// itself. The cast holds because BuildControls installs the filter on widgets only.
class TEnterFilter : public QObject {
public:
    TEnterFilter(QObject* parent, std::function<void(QWidget*)> onEnter)
        : QObject(parent), m_onEnter(std::move(onEnter)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn && m_onEnter) m_onEnter(static_cast<QWidget*>(watched));
        return false;
    }

private:
    std::function<void(QWidget*)> m_onEnter;
};

QWidget* Create(const TWebServiceControl& c, QWidget* panel) {
    const QString& t = c.type;
    if (t == QLatin1String("Label")) {
        auto* label = new QLabel(c.caption, panel);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        return label;
    }
    if (t == QLatin1String("Date") || t == QLatin1String("Time") || t == QLatin1String("Timestamp")) {
        auto* edit = new QDateTimeEdit(QDateTime::currentDateTime(), panel);
        if (t == QLatin1String("Date")) {
            edit->setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
            edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        } else if (t == QLatin1String("Time")) {
            edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        } else {
            edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        return edit;
    }
    if (t == QLatin1String("Edit") || t == QLatin1String("Password")) {
        auto* edit = new QLineEdit(panel);
        if (t == QLatin1String("Password")) edit->setEchoMode(QLineEdit::Password);
        return edit;
    }
    if (t == QLatin1String("CheckBox")) return new QCheckBox(c.caption, panel);
    if (t == QLatin1String("RadioButton")) return new QRadioButton(c.caption, panel);
    if (t == QLatin1String("DropDownList")) {
        auto* combo = new QComboBox(panel);
        // The two lists are matched by position. With selections "Red,Green,Blue" and values
        // "1,2", Blue gets an empty value, because value(i) returns an empty string past the end.
        // Splitting an empty string gives one empty item, hence the test below.
        const QStringList items = c.selections.split(QLatin1Char(','));
        const QStringList keys = c.values.split(QLatin1Char(','));
        if (!c.selections.isEmpty())
            for (qsizetype i = 0; i < items.size(); ++i) combo->addItem(items[i], keys.value(i));
        // Nothing is chosen at first, and WebQueryParts then sends an empty value.
        combo->setCurrentIndex(-1);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        return combo;
    }
    if (t == QLatin1String("MultiSelect")) {
        auto* list = new QListWidget(panel);
        if (!c.selections.isEmpty())
            for (const QString& item : c.selections.split(QLatin1Char(','))) {
                auto* row = new QListWidgetItem(item, list);
                row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
                row->setCheckState(Qt::Unchecked);
            }
        return list;
    }
    return nullptr;
}

} // namespace

// Splits at the first bar only: "a|b|c" gives "a" and "b|c". Without a bar the whole hint is the
// short one and the long one is empty.
QPair<QString, QString> SplitHint(const QString& hint) {
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    if (bar < 0) return {hint.trimmed(), QString()};
    return {hint.left(bar).trimmed(), hint.mid(bar + 1).trimmed()};
}

QList<QWidget*> GeneratedControls(QWidget* panel) {
    QList<QWidget*> result;
    for (QObject* child : panel->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w->property(GeneratedMark).toBool()) result << w;
    return result;
}

void BuildControls(const TFormXML& form, QWidget* panel, std::function<void(QWidget*)> onEnter) {
    if (!form.Loaded() || !panel) return;
    // Walks a separate list, because each delete changes the panel's own child list.
    for (QWidget* old : GeneratedControls(panel)) delete old;
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    auto* filter = new TEnterFilter(panel, std::move(onEnter));
    for (const TWebServiceControl& c : form.Controls()) {
        // A name such as "1city" throws, and the controls made before it stay on the panel. Of
        // names that differ only in case, the first wins: "CITY" after "City" is skipped.
        if (!c.name.isEmpty()) {
            if (!identifier.match(c.name).hasMatch())
                throw Exception(QStringLiteral("\"%1\" is not a valid component name.").arg(c.name));
            bool duplicate = false;
            for (QWidget* w : GeneratedControls(panel))
                duplicate |= QString::compare(w->objectName(), c.name, Qt::CaseInsensitive) == 0;
            if (duplicate) continue;
        }
        // Found before Create, as the new widget would otherwise be the last child itself.
        QWidget* last = nullptr;
        for (QObject* child : panel->children())
            if (auto* w = qobject_cast<QWidget*>(child)) last = w;
        QWidget* w = Create(c, panel);
        if (!w) continue;
        w->setProperty(GeneratedMark, true);
        // The count includes the new widget, so an unnamed one on a panel that held two widgets
        // becomes "control3".
        int count = 0;
        for (QObject* child : panel->children()) count += qobject_cast<QWidget*>(child) ? 1 : 0;
        w->setObjectName(c.name.isEmpty() ? QStringLiteral("control%1").arg(count) : c.name);
        if (c.type != QLatin1String("Label")) {
            w->installEventFilter(filter);
            w->setFocusPolicy(Qt::StrongFocus);
        }
        const QSize own = w->sizeHint();
        const int left = c.left > 0 ? c.left : 25;
        // Without a positive top the control goes 25 pixels below the top of the last widget: 75
        // after one at 50, or 25 on an empty panel.
        const int top = c.top > 0 ? c.top : (last ? last->y() : 0) + 25;
        w->setGeometry(left, top, c.width > 0 ? c.width : own.width(), c.height > 0 ? c.height : own.height());
        if (!c.hint.isEmpty()) {
            const auto [shortHint, longHint] = SplitHint(c.hint);
            // Shown as plain text: the hint comes from the network.
            w->setToolTip(QStringLiteral("<p>%1</p>").arg(shortHint.toHtmlEscaped()));
            w->setStatusTip(longHint.isEmpty() ? shortHint : longHint);
            w->setProperty("ostrelWebServiceHint", c.hint);
        }
        // A child added to a panel that is already visible stays hidden until it is shown.
        w->show();
    }
}

QList<QPair<QString, QString>> WebQueryParts(QWidget* panel) {
    QList<QPair<QString, QString>> parts;
    for (QWidget* w : GeneratedControls(panel)) {
        QString value;
        // The full date and time are sent whatever the control displays, so a Date control's value
        // ends in 00:00:00.
        if (auto* dt = qobject_cast<QDateTimeEdit*>(w))
            value = dt->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            value = edit->text();
        else if (auto* check = qobject_cast<QCheckBox*>(w))
            value = check->isChecked() ? QStringLiteral("checked") : QString();
        else if (auto* radio = qobject_cast<QRadioButton*>(w))
            value = radio->isChecked() ? QStringLiteral("checked") : QString();
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            value = combo->currentIndex() >= 0 ? combo->currentData().toString() : QString();
        else
            continue;
        parts.append({w->objectName(), value});
    }
    return parts;
}
