#pragma once
// Edits the page header or footer of printed maps. Both texts are kept in the
// user's settings ("Tenvald/KVR", group "Print", values "Header" and "Footer").
#include <QDialog>
#include <memory>

class QLineEdit;
class QSettings;
class QToolButton;

inline constexpr char DefaultPrintFooter[] = "Created <Date> Using %s\u2122";

class THeaderFooterForm : public QDialog {
    Q_OBJECT
public:
    // mainCaption replaces "%s" in the footer (as plain text).
    explicit THeaderFooterForm(const QString& mainCaption, QWidget* parent = nullptr);
    ~THeaderFooterForm() override;

    // Opens on the header (true) or the footer.
    void OpenOn(bool header);
    QString Header() const { return m_header; }
    QString Footer() const { return m_footer; }

    QLineEdit* EditHeaderFooter = nullptr;
    QToolButton *ButtonCopyright = nullptr, *ButtonTrademark = nullptr, *ButtonRegistered = nullptr,
                *ButtonFolder = nullptr, *ButtonDate = nullptr;

    // The settings file the texts are kept in.
    static std::unique_ptr<QSettings> OpenSettings();

protected:
    void done(int result) override;

private:
    void Insert(const QString& text);
    std::unique_ptr<QSettings> m_settings;
    QString m_header, m_footer;
    bool m_onHeader = true;
};
