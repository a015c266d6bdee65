#pragma once
// An edit for a floating-point value with up/down buttons: it keeps the number
// within MinValue..MaxValue (no range when the two are equal), steps it by
// Increment and shows it with Decimals decimals, with thousands separators when
// Thousands is set. Typing is limited to signs, digits and the decimal separator;
// a value outside the range typed by the user is clamped when the edit loses the
// focus. Disabling the edit also greys its background.
#include <QAbstractSpinBox>
#include <functional>

class QWidget;

class TSpinEditDouble : public QAbstractSpinBox {
    Q_OBJECT
    Q_PROPERTY(double Value READ Value WRITE SetValue NOTIFY Change USER true)
public:
    explicit TSpinEditDouble(QWidget* parent = nullptr);

    int Decimals() const { return m_decimals; }
    void SetDecimals(int decimals);
    double Increment() const { return m_increment; }
    void SetIncrement(double increment) { m_increment = increment; }
    double MinValue() const { return m_minValue; }
    void SetMinValue(double value) { m_minValue = value; }
    double MaxValue() const { return m_maxValue; }
    void SetMaxValue(double value) { m_maxValue = value; }
    bool Thousands() const { return m_thousands; }
    void SetThousands(bool thousands);
    bool EditorEnabled() const { return m_editorEnabled; }
    void SetEditorEnabled(bool enabled);

    // The number in the text (thousands separators ignored); MinValue when the text is no number.
    double Value() const;
    // Clamps to the range, then shows the value with Decimals decimals.
    void SetValue(double value);
    // Value truncated toward zero.
    int IntegerValue() const;
    QString Text() const;
    // Sets the text as typed: it is neither clamped nor reformatted until the focus leaves.
    void SetText(const QString& text);

    // Enables or disables the edit and colours it to match.
    void SetEnabled(bool enabled);

    virtual bool IsValidChar(QChar key) const;
    virtual void UpClick();
    virtual void DownClick();

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    // Sounds the refusal of a key or a step (the system beep unless replaced).
    std::function<void()> OnBeep;

signals:
    // The text changed.
    void Change();

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Beep();
    void Recolour();
    void UpdateEditReadOnly();
    int MinimumHeight() const;

    int m_decimals = 0;
    double m_increment = 1.0;
    double m_minValue = 0.0;
    double m_maxValue = 0.0;
    bool m_thousands = false;
    bool m_editorEnabled = true;
};

// Enables or disables a control and gives it the matching background: the window
// colour when enabled, the button-face colour when disabled.
void EnableControlColor(QWidget* control, bool enabled);
