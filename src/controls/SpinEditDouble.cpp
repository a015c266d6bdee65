/*
 * The text of the line edit is the only store of the number: Value parses it on each call and
 * SetValue formats it back, so steps and clamping go through the text. keyPressEvent turns the
 * arrow keys into steps and drops characters that IsValidChar refuses before the base class sees
 * them. A changed text emits Change, whether typed or set by code. The range is applied in
 * SetValue, which focusOutEvent calls for a typed number outside it.
 */
#include "controls/SpinEditDouble.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QStyle>
#include <cmath>

TSpinEditDouble::TSpinEditDouble(QWidget* parent) : QAbstractSpinBox(parent) {
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setKeyboardTracking(true);
    setAccelerated(false);
    // Set before the connection is made, so the starting text emits no Change.
    lineEdit()->setText(QStringLiteral("0"));
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] { emit Change(); });
    Recolour();
}

// The text on show is not reformatted; the new count applies from the next SetValue.
void TSpinEditDouble::SetDecimals(int decimals) { m_decimals = std::clamp(decimals, 0, 17); }

void TSpinEditDouble::SetThousands(bool thousands) { m_thousands = thousands; }

void TSpinEditDouble::SetEditorEnabled(bool enabled) {
    m_editorEnabled = enabled;
    UpdateEditReadOnly();
}

// Typing is blocked when either the whole control is read-only or the editor is off. With only the
// editor off, isReadOnly() stays false, so the buttons and arrow keys still step.
void TSpinEditDouble::UpdateEditReadOnly() { lineEdit()->setReadOnly(isReadOnly() || !m_editorEnabled); }

QString TSpinEditDouble::Text() const { return lineEdit()->text(); }

void TSpinEditDouble::SetText(const QString& text) { lineEdit()->setText(text); }

double TSpinEditDouble::Value() const {
    const QLocale locale;
    QString text = Text().trimmed();
    if (!locale.groupSeparator().isEmpty()) text.remove(locale.groupSeparator());
    bool ok = false;
    double value = locale.toDouble(text, &ok);
    // A text the locale refuses gets a second try with a point as decimal separator: where the
    // locale uses a decimal comma and spaces between thousands, "2.5" still gives 2.5.
    if (!ok) value = QLocale::c().toDouble(text, &ok);
    // Infinity and NaN can parse successfully, so they are sent to the m_minValue fallback as
    // well.
    return ok && std::isfinite(value) ? value : m_minValue;
}

void TSpinEditDouble::SetValue(double value) {
    // std::clamp requires the lower limit not to exceed the upper one, and the setters store both
    // as given, so callers must keep them in order.
    if (m_maxValue != m_minValue) value = std::clamp(value, m_minValue, m_maxValue);
    QLocale locale;
    if (!m_thousands) locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString text = locale.toString(value, 'f', m_decimals);
    // Setting even an equal text would move the cursor and drop the selection.
    if (text != lineEdit()->text()) lineEdit()->setText(text);
}

int TSpinEditDouble::IntegerValue() const {
    const double v = std::trunc(Value());
    // Converting a double beyond the int range is undefined, so such values stop at the limits
    // first. Within the range -2.7 gives -2.
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int(v);
}

void TSpinEditDouble::SetEnabled(bool enabled) {
    setEnabled(enabled);
    Recolour();
}

// Writes the same two colours into all three palette groups, so the look follows isEnabled() and
// not the window's active state. The colours come from the application palette because the
// control's own already carries the previous recolouring.
void TSpinEditDouble::Recolour() {
    const QPalette app = QApplication::palette();
    QPalette p = palette();
    const QColor base = isEnabled() ? app.color(QPalette::Active, QPalette::Base) : app.color(QPalette::Active, QPalette::Button);
    const QColor text = isEnabled() ? app.color(QPalette::Active, QPalette::Text) : app.color(QPalette::Disabled, QPalette::Text);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::Text, text);
    }
    setPalette(p);
}

void TSpinEditDouble::changeEvent(QEvent* event) {
    QAbstractSpinBox::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) Recolour();
    // The base class has just set the line edit from its own read-only flag alone, so the editor
    // flag has to be combined in again.
    if (event->type() == QEvent::ReadOnlyChange) UpdateEditReadOnly();
}

bool TSpinEditDouble::IsValidChar(QChar key) const {
    const QString decimal = QLocale().decimalPoint();
    const bool printable = key.unicode() >= 32;
    // With the editor off, printable characters and Backspace (8) are refused, while other control
    // characters go on to the tests below.
    if (!m_editorEnabled && (printable || key == QChar(8))) return false;
    if (key == QLatin1Char('+') || key == QLatin1Char('-') || (key >= QLatin1Char('0') && key <= QLatin1Char('9')))
        return true;
    if (decimal.size() == 1 && key == decimal.at(0)) return true;
    // Control characters, but for Enter.
    return !printable && key != QChar(13);
}

void TSpinEditDouble::Beep() {
    if (OnBeep) OnBeep();
    else QApplication::beep();
}

// A step starts from the parsed text, so a text that is no number steps from m_minValue; SetValue
// then holds the result within the range.
void TSpinEditDouble::UpClick() {
    if (isReadOnly()) Beep();
    else SetValue(Value() + m_increment);
}

void TSpinEditDouble::DownClick() {
    if (isReadOnly()) Beep();
    else SetValue(Value() - m_increment);
}

// Each step makes its own call to the virtual UpClick or DownClick, so an override sees them
// singly. The first loop ends at 0, which keeps the second from running after it.
void TSpinEditDouble::stepBy(int steps) {
    for (; steps > 0; --steps) UpClick();
    for (; steps < 0; ++steps) DownClick();
}

// Both directions stay open, even at a limit or when read-only, so that UpClick and DownClick
// decide what happens, including the beep.
QAbstractSpinBox::StepEnabled TSpinEditDouble::stepEnabled() const { return StepUpEnabled | StepDownEnabled; }

QValidator::State TSpinEditDouble::validate(QString&, int&) const {
    // Keys are filtered as they are typed; any text is kept until the focus leaves.
    return QValidator::Acceptable;
}

void TSpinEditDouble::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up) {
        UpClick();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Down) {
        DownClick();
        event->accept();
        return;
    }
    // Paste and Cut are settled before the character test. When editing is off, the key is
    // accepted without effect, so it does not travel on to the parent widget.
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)) {
        if (m_editorEnabled && !isReadOnly()) QAbstractSpinBox::keyPressEvent(event);
        else event->accept();
        return;
    }
    const QString text = event->text();
    // Only a single plain character is tested; Ctrl and Alt combinations, Enter, Escape and Tab go
    // to the base class unfiltered.
    if (text.size() == 1 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
        event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter && event->key() != Qt::Key_Escape &&
        event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab) {
        if (!IsValidChar(text.at(0))) {
            Beep();
            event->accept();
            return;
        }
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void TSpinEditDouble::focusInEvent(QFocusEvent* event) {
    QAbstractSpinBox::focusInEvent(event);
    // Focus gained by a left click keeps the cursor where the user clicked; focus gained
    // otherwise, as by Tab, selects the whole text.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) lineEdit()->selectAll();
}

void TSpinEditDouble::focusOutEvent(QFocusEvent* event) {
    QAbstractSpinBox::focusOutEvent(event);
    const double v = Value();
    // A number within the range keeps its typed form: for 0 to 10, 15 is replaced by 10, while
    // 7.50 is left as it stands.
    if (m_maxValue != m_minValue && (v < m_minValue || v > m_maxValue)) SetValue(v);
}

// With a frame of 1, a font height of 16 and a system font height of 12 this gives 4 + 16 + 12 / 4
// + 2 = 25.
int TSpinEditDouble::MinimumHeight() const {
    const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int fontHeight = fontMetrics().height();
    const int systemHeight = QFontMetrics(QApplication::font()).height();
    return 4 * border + fontHeight + std::min(fontHeight, systemHeight) / 4 + 2;
}

QSize TSpinEditDouble::minimumSizeHint() const {
    QSize s = QAbstractSpinBox::minimumSizeHint();
    s.setHeight(std::max(s.height(), MinimumHeight()));
    return s;
}

QSize TSpinEditDouble::sizeHint() const {
    QSize s = QAbstractSpinBox::sizeHint();
    s.setHeight(std::max(s.height(), MinimumHeight()));
    return s;
}

// Works on any widget and, unlike Recolour, leaves the text colour alone. A null control is
// ignored.
void EnableControlColor(QWidget* control, bool enabled) {
    if (!control) return;
    const QPalette app = QApplication::palette();
    const QColor colour = enabled ? app.color(QPalette::Active, QPalette::Base) : app.color(QPalette::Active, QPalette::Button);
    QPalette p = control->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) p.setColor(group, QPalette::Base, colour);
    control->setPalette(p);
    control->setEnabled(enabled);
}
