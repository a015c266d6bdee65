/*
 * Keeps window bounds and control values in a settings store and puts them back. A recursive walk
 * visits the named child widgets, works out each one's section from its named parents and passes
 * it to RestoreOne() or SaveOne(); these two must treat the same kinds in the same way, or values
 * would be written that are never read. Restoring uses the present state as the default, so a
 * missing entry changes nothing. Window positions are first checked against the screens present
 * now. Menu items are restored by a separate recursion over actions.
 */
#include "controls/ControlSettings.h"

#include "settings/ProgramIniFile.h"
#include "controls/RadioGroup.h"
#include "controls/SpinEditDouble.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QVariant>

namespace {

// Qt gives such names to its own helper widgets, for example "qt_scrollarea_viewport"; they must
// not appear in section paths.
bool IsInternal(const QString& name) { return name.startsWith(QLatin1String("qt_")); }

bool IsKeptName(const QString& name) { return !name.trimmed().isEmpty() && !IsInternal(name); }

// Name of a dynamic property that marks an exclusion: a widget without it reads as false and is
// therefore kept.
constexpr const char* kNotKept = "ostrelNotKeptInSettings";

// Decides between protected and plain storage. Restoring and saving both ask it, so an edit's echo
// mode must be the same at both times.
bool HidesText(const QLineEdit* edit) {
    return edit->echoMode() == QLineEdit::Password || edit->echoMode() == QLineEdit::PasswordEchoOnEdit ||
           edit->echoMode() == QLineEdit::NoEcho;
}

// Answers true when the widget is one of the kinds that keep a value (so its own
// children are parts of it, not controls of the form).
bool RestoreOne(TRYNRegIniFile& store, QWidget* w, const QString& section) {
    const QString name = w->objectName();
    if (auto* g = qobject_cast<TRadioGroup*>(w)) {
        g->SetItemIndex(store.ReadInteger(section, name, g->ItemIndex()));
    } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
        c->setChecked(store.ReadBool(section, name, c->isChecked()));
    } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
        // Qt ignores unchecking the checked button of an exclusive group, so the choice moves when
        // the button stored as true is reached.
        r->setChecked(store.ReadBool(section, name, r->isChecked()));
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        switch (store.ValueType(section, name)) {
        case TRegValueType::rvInteger: {
            const int index = store.ReadInteger(section, name, combo->currentIndex());
            // An index the list no longer has clears the selection: a stored 5 with 3 items gives
            // -1. A stored -1 comes back as no selection too.
            combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
            break;
        }
        case TRegValueType::rvString: {
            // A stored text is matched as a whole, ignoring case; without a match the present
            // choice stays. SaveOne() itself writes only indexes.
            const int index = combo->findText(store.ReadString(section, name, QString()), Qt::MatchFixedString);
            if (index >= 0) combo->setCurrentIndex(index);
            break;
        }
        default: break;
        }
    } else if (qobject_cast<TSpinEditDouble*>(w)) {
        // Keeps nothing of its own.
    } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        spin->setValue(store.ReadInteger(section, name, spin->value()));
    } else if (auto* number = qobject_cast<QDoubleSpinBox*>(w)) {
        number->setValue(store.ReadFloat(section, name, number->value()));
    } else if (w->inherits("TSpeedButtonColor")) {
        // The button is known here by class name and property alone, so its header is not needed.
        w->setProperty("Color", store.ReadInteger(section, name, w->property("Color").toInt()));
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(HidesText(edit) ? store.ReadProtectedString(section, name, edit->text())
                                      : store.ReadString(section, name, edit->text()));
    } else {
        return false;
    }
    return true;
}

// Counterpart of RestoreOne() with the same order of kinds. True also stops the walk, which keeps
// the inner line edit of a spin box or editable combo box from being stored as a control.
bool SaveOne(TRYNRegIniFile& store, QWidget* w, const QString& section) {
    const QString name = w->objectName();
    if (auto* g = qobject_cast<TRadioGroup*>(w)) {
        store.WriteInteger(section, name, g->ItemIndex());
    } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
        store.WriteBool(section, name, c->isChecked());
    } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
        store.WriteBool(section, name, r->isChecked());
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        store.WriteInteger(section, name, combo->currentIndex());
    } else if (qobject_cast<TSpinEditDouble*>(w)) {
        // Keeps nothing of its own.
    } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        store.WriteInteger(section, name, spin->value());
    } else if (auto* number = qobject_cast<QDoubleSpinBox*>(w)) {
        store.WriteFloat(section, name, number->value());
    } else if (w->inherits("TSpeedButtonColor")) {
        store.WriteInteger(section, name, w->property("Color").toInt());
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        if (HidesText(edit)) store.WriteProtectedString(section, name, edit->text());
        else store.WriteString(section, name, edit->text());
    } else {
        return false;
    }
    return true;
}

template <class Visit>
void WalkChildren(QWidget* container, const QString& subSection, const Visit& visit) {
    for (QObject* child : container->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Child windows are left out; they have sections of their own and are stored by their own
        // calls.
        if (!w || w->isWindow()) continue;
        bool kept = false;
        if (IsKeptName(w->objectName()) && !w->property(kNotKept).toBool()) kept = visit(w, ControlSection(w, subSection));
        // Unnamed and excluded widgets, and kinds without a value such as group boxes, are still
        // entered, so controls inside them are found.
        if (!kept) WalkChildren(w, subSection, visit);
    }
}

QList<QRect> AvailableScreens() {
    QList<QRect> screens;
    for (QScreen* s : QGuiApplication::screens()) screens << s->availableGeometry();
    return screens;
}

} // namespace

void SetKeptInSettings(QWidget* control, bool kept) {
    // The property holds the opposite of `kept`, so that a widget never passed here counts as
    // kept.
    if (control) control->setProperty(kNotKept, !kept);
}

QString FormSectionName(const QWidget* form) {
    const QString name = form->objectName().trimmed();
    // An unnamed window is filed under its class name, so unnamed windows of one class share their
    // entries.
    return name.isEmpty() ? QString::fromLatin1(form->metaObject()->className()) : name;
}

QString ControlSection(const QWidget* control, const QString& subSection) {
    QStringList path;
    const QWidget* w = control->parentWidget();
    // Climbs to the window and collects names from the outside in. An edit in group "Box" on
    // window "FormA" gets "FormA\Box", and with subsection "X" it gets "FormA\Box\X". Unnamed
    // parents add nothing, so giving one a name later moves its controls to another section.
    for (; w && !w->isWindow(); w = w->parentWidget())
        if (IsKeptName(w->objectName())) path.prepend(w->objectName());
    path.prepend(w ? FormSectionName(w) : FormSectionName(control));
    if (!subSection.isEmpty()) path << subSection;
    return path.join(QLatin1Char('\\'));
}

QRect KeepOnScreen(const QRect& window, const QList<QRect>& screens) {
    // Without a known screen there is nothing to check against, and the position is kept.
    if (screens.isEmpty()) return window;
    // Enough is visible when a strip along the top (where the title bar is) lies on a screen.
    const QRect grip(window.left(), window.top(), std::max(window.width(), 1), std::min(std::max(window.height(), 1), 30));
    for (const QRect& s : screens) {
        const QRect seen = s.intersected(grip);
        // At least 100 by 10 pixels of the strip must be visible, or all of it where it is
        // smaller: a window 60 wide must show its full width.
        if (seen.width() >= std::min(grip.width(), 100) && seen.height() >= std::min(grip.height(), 10)) return window;
    }
    // Onto the screen nearest to the window's centre.
    const QPoint centre = window.center();
    const QRect* best = &screens.front();
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (const QRect& s : screens) {
        // Distance from the centre to the screen's edge, 0 while the centre lies within its span.
        // The wide type matters for far-off stored positions: 100000 squared is already too large
        // for an int.
        const qint64 dx = std::max({qint64(s.left()) - centre.x(), qint64(0), qint64(centre.x()) - s.right()});
        const qint64 dy = std::max({qint64(s.top()) - centre.y(), qint64(0), qint64(centre.y()) - s.bottom()});
        const qint64 d = dx * dx + dy * dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = &s;
        }
    }
    // Shrinking comes first, since the clamps below need a window no larger than the screen;
    // otherwise their lower bound would exceed the upper.
    QRect moved(window.topLeft(), QSize(std::min(window.width(), best->width()), std::min(window.height(), best->height())));
    // right() is the last pixel inside, hence the + 1. On a screen from 0 to 1919 a window 500
    // wide may start at 0 to 1420, so a stored left of -450 becomes 0.
    moved.moveLeft(std::clamp(moved.left(), best->left(), best->right() - moved.width() + 1));
    moved.moveTop(std::clamp(moved.top(), best->top(), best->bottom() - moved.height() + 1));
    return moved;
}

void RestoreControls(TRYNRegIniFile& store, QWidget* target, const QString& subSection, bool recurse) {
    if (!target) return;
    if (target->isWindow()) {
        const QString section = FormSectionName(target);
        const int left = store.ReadInteger(section, QStringLiteral("Form Left"), target->x());
        const int top = store.ReadInteger(section, QStringLiteral("Form Top"), target->y());
        const int width = store.ReadInteger(section, QStringLiteral("Form Width"), target->width());
        const int height = store.ReadInteger(section, QStringLiteral("Form Height"), target->height());
        // A stored size counts only when it is positive and above the window's minimum; otherwise
        // the present size stays. Width and height are judged separately.
        const QSize size(width > target->minimumWidth() && width > 0 ? width : target->width(),
                         height > target->minimumHeight() && height > 0 ? height : target->height());
        const QRect placed = KeepOnScreen(QRect(QPoint(left, top), size), AvailableScreens());
        target->move(placed.topLeft());
        target->resize(placed.size());
    }
    // Also works for a target that is no window: the bounds are skipped and only the controls
    // below it are restored.
    if (recurse) WalkChildren(target, subSection, [&](QWidget* w, const QString& s) { return RestoreOne(store, w, s); });
}

void SaveControls(TRYNRegIniFile& store, QWidget* target, const QString& subSection, bool recurse) {
    if (!target) return;
    // Lives until the function returns, so it spans the bounds and all control values written
    // below.
    TSettingsBatch batch(store);
    if (target->isWindow()) {
        const QString section = FormSectionName(target);
        // A maximized, minimized or full-screen window stores its normal geometry, so it does not
        // come back as an ordinary window of screen size.
        const QRect normal = target->isMaximized() || target->isMinimized() || target->isFullScreen()
                                 ? target->normalGeometry()
                                 : QRect(target->pos(), target->size());
        store.WriteInteger(section, QStringLiteral("Form Left"), normal.x());
        store.WriteInteger(section, QStringLiteral("Form Top"), normal.y());
        store.WriteInteger(section, QStringLiteral("Form Width"), normal.width());
        store.WriteInteger(section, QStringLiteral("Form Height"), normal.height());
    }
    if (recurse) WalkChildren(target, subSection, [&](QWidget* w, const QString& s) { return SaveOne(store, w, s); });
}

void RestoreControls(QWidget* target, const QString& subSection, bool recurse) {
    RestoreControls(ProgramIniFile(), target, subSection, recurse);
}

void SaveControls(QWidget* target, const QString& subSection, bool recurse) {
    SaveControls(ProgramIniFile(), target, subSection, recurse);
}

void RestoreMenu(TRYNRegIniFile& store, QWidget* menu, const QString& subSection) {
    if (!menu) return;
    if (qobject_cast<QMenu*>(menu) || qobject_cast<QMenuBar*>(menu))
        for (QAction* item : menu->actions()) RestoreMenu(store, item, subSection);
}

void RestoreMenu(TRYNRegIniFile& store, QAction* item, const QString& subSection) {
    if (!item || item->isSeparator() || item->text() == QLatin1String("-")) return;
    const QString name = item->objectName();
    if (IsKeptName(name)) {
        // Item "Open" under subsection "Main" uses section "Main\Open" with the values
        // "Open_visible", "Open_enabled" and "Open"; without a subsection the section is just
        // "Open".
        const QString section = subSection.isEmpty() ? name : subSection + QLatin1Char('\\') + name;
        item->setVisible(store.ReadBool(section, name + QStringLiteral("_visible"), item->isVisible()));
        item->setEnabled(store.ReadBool(section, name + QStringLiteral("_enabled"), item->isEnabled()));
        item->setChecked(store.ReadBool(section, name, item->isChecked()));
    }
    // Submenus are entered even when the item itself has no name. The subsection is passed on
    // unchanged, so nesting does not show in the section, and items of the same name in different
    // submenus share their values.
    if (QMenu* sub = item->menu())
        for (QAction* child : sub->actions()) RestoreMenu(store, child, subSection);
}
