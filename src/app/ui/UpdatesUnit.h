#pragma once
// The update check: TWebFileInfo reads the update-information page (its META
// tags), compares versions and offers the read-me and the download page;
// TFormUpdateReminder ("Update Reminder") holds one and keeps the reminder interval.
// Nothing downloaded is ever run: the download address opens in the browser.
#include "app/WebFileInfo.h"
#include <QDialog>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TRYNRegIniFile;

enum TWfiOption { wfioAlwaysOverwrite = 1, wfioDisplayUI = 2, wfioDisplayReadMe = 4, wfioRunUpdate = 8,
                  wfioExitDuringUpdate = 16 };

// "Download Progress": a caption, a bar from 0 to 100 that never moves back, the
// "%s of %s bytes received." text and "&Cancel", which sets the cancelled flag and
// runs OnCancel (the download aborts its transfer there).
class TWebDlProgress : public QDialog {
public:
    explicit TWebDlProgress(QWidget* parent = nullptr);
    void SetCaption(const QString& caption);
    // One data block: the text always, the bar when the total is known.
    void SetProgress(qint64 received, qint64 total);
    bool Cancelled() const { return m_cancelled; }
    std::function<void()> OnCancel;
    QLabel* CaptionLabel = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* ProgressLabel = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    void reject() override; // Escape cancels like the button

private:
    bool m_cancelled = false;
};

class TWebFileInfo {
public:
    static constexpr int MaxRedirects = 5;
    static constexpr qint64 ReadMeLimit = qint64(5) << 20;
    static constexpr qint64 PageLimit = qint64(1) << 20;

    explicit TWebFileInfo(QWidget* owner = nullptr) : m_owner(owner) {}
    bool Active() const { return m_active; }
    void ClearActive() { m_active = false; }
    QString CurrentVersion;
    TWfiDateFormat DateFormat = TWfiDateFormat::wfidDFSDate;
    TWfiVersionFormat VersionFormat = TWfiVersionFormat::wfivBuildNumber;
    TWfiTags InfoTags;
    int Options = wfioDisplayUI | wfioDisplayReadMe | wfioRunUpdate | wfioExitDuringUpdate;
    QString ProxyHost;
    int ProxyPort = 80;
    int TimeoutMs = 60000;
    const QString& HomeURL() const { return m_homeUrl; }
    // Accepted only as an http:// or https:// address; accepting clears Active.
    bool SetHomeURL(const QString& url);
    const TWfiPageValues& Values() const { return m_values; }
    const QString& LastError() const { return m_lastError; }
    QString DownloadFileName() const { return WfiFileNameOf(m_values.DownloadURL); }

    bool CheckForUpdate();
    bool IsNewerVersion() const;
    bool ShowReadMe(bool ask);
    // The whole sequence; true when the download page was opened.
    bool CheckAndDownload();
    // The text of a failed check (empty after a successful one).
    QString CheckFailureText() const;
    // The window that shows a read-me; tests look at it.
    std::function<void(const QString& title, const QString& text, bool html)> OnShowReadMe;
    // Opens the download page; by default in the desktop's browser.
    std::function<bool(const QUrl&)> OnOpenUrl;
    // Raised for every data block of a download (the read-me).
    std::function<void(qint64 received, qint64 total)> OnDownloadProgress;
    // The progress window while a download runs, else null.
    TWebDlProgress* ProgressWindow() const { return m_progress; }
    // True when the last download ended by "&Cancel".
    bool DownloadCancelled() const { return m_cancelled; }

private:
    // Fetches an address into memory under a modal window: the wait window, or with
    // `progress` the download progress window captioned `caption`.
    bool Fetch(const QString& url, qint64 limit, const QString& caption, bool progress, QByteArray& answer);
    TWebDlProgress* m_progress = nullptr;
    bool m_cancelled = false;
    QWidget* m_owner;
    bool m_active = false;
    QString m_homeUrl;
    TWfiPageValues m_values;
    QString m_lastError;
    std::unique_ptr<QTemporaryDir> m_tempDir;
};

class TFormUpdateReminder : public QDialog {
public:
    static const QString Section;         // "Updates"
    static const QString DefaultHomeUrl;  // this project's update page
    TFormUpdateReminder(TRYNRegIniFile& store, QWidget* parent = nullptr);
    TWebFileInfo& WebFileInfo() { return m_info; }
    QComboBox* Interval() const { return m_interval; }
    QString NextReminderText() const;
    QString LastCheckText() const;
    QPushButton* AdvancedButton() const { return m_advanced; }
    // "Check &Now".
    void CheckNow();

protected:
    void done(int result) override;

private:
    void ShowNext(bool store);
    TRYNRegIniFile& m_store;
    TWebFileInfo m_info;
    QComboBox* m_interval = nullptr;
    QLabel* m_next = nullptr;
    QLabel* m_lastCheck = nullptr;
    QPushButton* m_advanced = nullptr;
    QWidget* m_advancedPart = nullptr;
    QLineEdit* m_proxyHost = nullptr;
    QLineEdit* m_proxyPort = nullptr;
};
