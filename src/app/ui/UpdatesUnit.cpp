/*
 * Finds out from a web page whether a newer program version exists, and keeps the interval at
 * which the user is reminded to look. CheckNow runs CheckAndDownload, which goes through
 * CheckForUpdate, IsNewerVersion, the optional ShowReadMe and the opening of the download page.
 * The update page and the read-me both come through Fetch, which blocks in a modal window. The
 * steps share m_values, m_active and m_lastError: the values count only while m_active is true,
 * and a failed fetch leaves its reason in m_lastError.
 */
#include "app/ui/UpdatesUnit.h"

#include "app/ui/DesktopLinks.h"
#include "settings/ProgramIniFile.h"
#include "app/WebServiceRequest.h"
#include "model/ErrorReporter.h"

#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTextBrowser>
#include <QVBoxLayout>

// A refused address changes nothing. An accepted one clears m_active, since the values read so far
// belong to the earlier page and CheckForUpdate would otherwise return without fetching.
bool TWebFileInfo::SetHomeURL(const QString& url) {
    if (!IsAcceptableHomeUrl(url)) return false;
    m_homeUrl = url;
    m_active = false;
    return true;
}

TWebDlProgress::TWebDlProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("WebDlProgress"));
    setWindowTitle(QStringLiteral("Download Progress"));
    setFixedSize(272, 123);
    setCursor(Qt::WaitCursor);
    auto* layout = new QVBoxLayout(this);
    CaptionLabel = new QLabel(this);
    CaptionLabel->setAlignment(Qt::AlignCenter);
    CaptionLabel->setTextFormat(Qt::PlainText);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressLabel = new QLabel(this);
    ProgressLabel->setAlignment(Qt::AlignCenter);
    CancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelButton->setCursor(Qt::ArrowCursor);
    layout->addWidget(CaptionLabel);
    layout->addWidget(ProgressBar);
    layout->addWidget(ProgressLabel);
    layout->addWidget(CancelButton, 0, Qt::AlignCenter);
    connect(CancelButton, &QPushButton::clicked, this, &TWebDlProgress::reject);
}

void TWebDlProgress::SetCaption(const QString& caption) { CaptionLabel->setText(caption); }

// Turns a byte count into a whole percentage: 300000 of 1200000 bytes gives 25. The clamp holds
// the result at 100 when more bytes arrive than were announced. With a total of zero or less the
// text gets 0 as total, the bar stays put and the division is skipped. After a cancel, late blocks
// change nothing.
void TWebDlProgress::SetProgress(qint64 received, qint64 total) {
    if (m_cancelled) return;
    ProgressLabel->setText(WfiProgressText(received, std::max(total, qint64(0))));
    if (total > 0) {
        const int percent = int(std::clamp(received * 100 / total, qint64(0), qint64(100)));
        if (percent > ProgressBar->value()) ProgressBar->setValue(percent); // never back
    }
}

// Does not call QDialog::reject, so the window stays open after a cancel until Fetch's OnTerminate
// handler accepts it. The flag is set before OnCancel runs, so that whatever the abort triggers
// already sees the cancel; it also makes a second click or Escape do nothing.
void TWebDlProgress::reject() {
    if (m_cancelled) return;
    m_cancelled = true;
    if (OnCancel) OnCancel(); // the transfer ends, and with it the window
}

// Looks synchronous to its callers: it starts the request, then runs the window's own event loop
// until OnTerminate closes it. It returns true and fills `answer` only on success; otherwise
// m_lastError holds the reason and `answer` is untouched. m_cancelled tells a user's cancel from a
// failed transfer.
bool TWebFileInfo::Fetch(const QString& url, qint64 limit, const QString& caption, bool progress,
                         QByteArray& answer) {
    TWebRequestRecord record;
    record.Url = QUrl(url);
    record.TimeoutMs = TimeoutMs;
    if (!ProxyHost.trimmed().isEmpty()) {
        record.ProxyHost = ProxyHost;
        record.ProxyPort = QString::number(ProxyPort);
    }
    m_cancelled = false;
    std::unique_ptr<QDialog> window;
    if (progress) {
        auto p = std::make_unique<TWebDlProgress>(m_owner);
        p->SetCaption(caption);
        window = std::move(p);
    } else {
        window = std::make_unique<QDialog>(m_owner);
        window->setWindowTitle(QStringLiteral("Please Wait"));
        window->setFixedSize(240, 100);
        window->setCursor(Qt::WaitCursor);
        auto* layout = new QVBoxLayout(window.get());
        auto* label = new QLabel(caption, window.get());
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    QPointer<THttpThread> request = new TGetHttpThread(record, window.get());
    request->AnswerLimit = limit;
    bool ended = false;
    QDialog* shown = window.get();
    request->OnTerminate = [&ended, shown](THttpThread&) {
        ended = true;
        shown->accept();
    };
    if (progress) {
        m_progress = static_cast<TWebDlProgress*>(window.get());
        m_progress->OnCancel = [request] {
            if (request) request->Abort();
        };
        request->OnProgress = [this](qint64 received, qint64 total) {
            // Blocks that still arrive after a cancel reach neither the window nor
            // OnDownloadProgress.
            if (!m_progress || m_progress->Cancelled()) return;
            m_progress->SetProgress(received, total);
            if (OnDownloadProgress) OnDownloadProgress(received, total);
        };
    }
    request->Start();
    // The request may already have ended inside Start(). The accept() has then been spent on a
    // window not yet running, and exec() would wait for a close that no longer comes.
    if (!ended) window->exec();
    const bool cancelled = progress && m_progress->Cancelled();
    m_progress = nullptr;
    // Still unfinished here means the window closed before the request ended, as with Escape in
    // the wait window, which is a plain QDialog. Deleting the request keeps its OnTerminate
    // handler from outliving the local `ended` and the window it refers to.
    if (!ended) {
        delete request.data(); // closed by the user: the exchange is aborted
        m_lastError = QStringLiteral("Cancelled.");
        m_cancelled = true;
        return false;
    }
    // Tested before Success so that a download the user stopped is recorded as cancelled rather
    // than with the transfer's error text.
    if (cancelled) {
        m_lastError = QStringLiteral("Cancelled.");
        m_cancelled = true;
        return false;
    }
    if (!request->Success) {
        m_lastError = request->ErrorText;
        return false;
    }
    answer = request->Answer;
    return true;
}

// Fetches the home page and follows the redirects named in its tags until a page has none; that
// page's values stay in m_values. A result that is already active is reused without a new fetch
// until SetHomeURL or ClearActive drops it.
bool TWebFileInfo::CheckForUpdate() {
    if (m_active || m_homeUrl.isEmpty() || InfoTags.IsEmpty()) return m_active;
    m_lastError.clear();
    QString url = m_homeUrl;
    QSet<QString> fetched;
    // Step 0 is the home page and steps 1 to 5 are redirects, so at most six pages are fetched.
    for (int step = 0; step <= MaxRedirects; ++step) {
        fetched.insert(url);
        QByteArray page;
        if (!Fetch(url, PageLimit, QStringLiteral("Checking For Update..."), false, page)) {
            // Dropped so that no version or address from an earlier page or redirect step outlives
            // the failure.
            m_values = {};
            ReportError(QStringLiteral("Error retrieving update information.\rException: %1.").arg(m_lastError),
                        TMessageKind::mkWarning);
            return m_active = false;
        }
        m_values = ReadWfiPage(QString::fromUtf8(page), InfoTags, DateFormat);
        const QString next = m_values.RedirectURL.trimmed();
        if (next.isEmpty()) return m_active = true;
        // A redirect may be relative: "new.htm" is looked up in the folder of the page that named
        // it.
        const QUrl target = QUrl(url).resolved(QUrl(next));
        // A redirect stops at an address already fetched, after five, and never
        // leaves https for http.
        if (!IsAcceptableHomeUrl(target.toString()) || fetched.contains(target.toString()) ||
            (QUrl(url).scheme() == QLatin1String("https") && target.scheme() != QLatin1String("https")))
            break;
        url = target.toString();
    }
    m_lastError = QStringLiteral("The update page redirects too often or in a loop.");
    m_values = {};
    return m_active = false;
}

bool TWebFileInfo::IsNewerVersion() const {
    // The leading :: picks the free function; without it the member of the same name hides it and
    // the call would not compile.
    return ::IsNewerVersion(m_values.ProductVersion, CurrentVersion, VersionFormat);
}

// Returns true once the read-me has been shown. The name and scheme are checked before anything is
// fetched. CheckAndDownload ignores the result, so declining the read-me still leads to the
// download question.
bool TWebFileInfo::ShowReadMe(bool ask) {
    if (!m_active && !CheckForUpdate()) return false;
    const QString address = m_values.ProductReadMeExt;
    if (address.isEmpty()) return false;
    if (ask && !AskYesNo(QStringLiteral("Current version is %1.\rVersion %2 is available.\nWould you like to view the "
                                        "ReadMe file?")
                             .arg(CurrentVersion, m_values.ProductVersion)))
        return false;
    const QString name = SafeReadMeFileName(address);
    const QUrl url(address);
    if (name.isEmpty() || !(url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))) {
        ReportError(QStringLiteral("The ReadMe file \"%1\" is not a web page or a text file; it is not opened.")
                        .arg(address),
                    TMessageKind::mkWarning);
        return false;
    }
    QByteArray text;
    if (!Fetch(address, ReadMeLimit, QStringLiteral("Downloading ReadMe"), true, text)) {
        if (m_cancelled) return false; // the user's choice: nothing to report
        ReportError(QStringLiteral("Error retrieving update information.\rException: %1.").arg(m_lastError),
                    TMessageKind::mkWarning);
        return false;
    }
    if (!m_tempDir) m_tempDir = std::make_unique<QTemporaryDir>();
    QFile file(m_tempDir->filePath(name));
    if (file.open(QIODevice::WriteOnly)) file.write(text);
    // Anything not ending in .txt counts as HTML. A .txt file goes through setPlainText, so markup
    // inside it appears as typed characters.
    const bool html = !name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive);
    const QString content = QString::fromUtf8(text);
    if (OnShowReadMe) {
        OnShowReadMe(name, content, html);
        return true;
    }
    QDialog window(m_owner);
    window.setWindowTitle(name);
    window.resize(640, 480);
    auto* layout = new QVBoxLayout(&window);
    auto* browser = new QTextBrowser(&window);
    browser->setOpenLinks(false); // nothing is followed or loaded from the page
    if (html) browser->setHtml(content);
    else browser->setPlainText(content);
    layout->addWidget(browser);
    auto* close = new QPushButton(QStringLiteral("&Close"), &window);
    QObject::connect(close, &QPushButton::clicked, &window, &QDialog::accept);
    layout->addWidget(close);
    window.exec();
    return true;
}

QString TWebFileInfo::CheckFailureText() const {
    if (m_active) return {};
    return m_lastError.isEmpty()
               ? QStringLiteral("Could not retrieve version information from the Internet.\rError unknown.")
               : QStringLiteral("Could not retrieve version information from the Internet.\rError: \"%1.\"")
                     .arg(m_lastError);
}

bool TWebFileInfo::CheckAndDownload() {
    if (!CheckForUpdate()) return false;
    if (!IsNewerVersion()) return false;
    if (Options & wfioDisplayReadMe) ShowReadMe(true);
    if (!AskYesNo(QStringLiteral("Current version is %1.\rVersion %2 is available.\nDownload the update?")
                      .arg(CurrentVersion, m_values.ProductVersion)))
        return false;
    // Nothing downloaded is run here: the download page opens in the browser.
    const QUrl url(m_values.DownloadURL);
    // The address comes from the fetched page, so it must be a web address with a host before the
    // desktop gets it; a file: address is refused here.
    if (!(url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) || url.host().isEmpty()) {
        ReportError(QStringLiteral("Error occurred while downloading update.\rError: \"The download address is not "
                                   "a web address.\""),
                    TMessageKind::mkWarning);
        return false;
    }
    if (OnOpenUrl) return OnOpenUrl(url);
    // The update was found: a page the desktop cannot open is reported as that,
    // never as "no new update".
    OpenOnDesktop(url, ReportLinkFailure(url));
    return true;
}

const QString TFormUpdateReminder::Section = QStringLiteral("Updates");
const QString TFormUpdateReminder::DefaultHomeUrl = QStringLiteral("https://ostrel.example.org/update.htm");

namespace {
// Months for the first five items of the interval list, in the same order. The sixth item, "never"
// at index 5, has no entry, so ShowNext must return before it looks here.
const int Months[] = {1, 3, 6, 9, 12};
}

// Fills m_info and the fields from the store before it connects the signals, so that setting the
// stored interval does not run the handler that saves it.
TFormUpdateReminder::TFormUpdateReminder(TRYNRegIniFile& store, QWidget* parent)
    : QDialog(parent), m_store(store), m_info(this) {
    setObjectName(QStringLiteral("FormUpdateReminder"));
    setWindowTitle(QStringLiteral("Update Reminder"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("Software at Tenvald is constantly evolving.  It is recommended you "
                                           "check for updates at least once every 3 months.  "),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Remind me to check for updates "), this), 0, 0);
    m_interval = new QComboBox(this);
    m_interval->addItems({QStringLiteral("every 1 month"), QStringLiteral("every 3 months"),
                          QStringLiteral("every 6 months"), QStringLiteral("every 9 months"),
                          QStringLiteral("every 12 months"), QStringLiteral("never")});
    grid->addWidget(m_interval, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Next reminder scheduled for "), this), 1, 0);
    m_next = new QLabel(this);
    grid->addWidget(m_next, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Last check for updates"), this), 2, 0);
    m_lastCheck = new QLabel(this);
    grid->addWidget(m_lastCheck, 2, 1);
    layout->addLayout(grid);
    m_advancedPart = new QWidget(this);
    auto* adv = new QGridLayout(m_advancedPart);
    adv->addWidget(new QLabel(QStringLiteral("Proxy Host"), m_advancedPart), 0, 0);
    m_proxyHost = new QLineEdit(m_advancedPart);
    adv->addWidget(m_proxyHost, 0, 1);
    adv->addWidget(new QLabel(QStringLiteral("Proxy Port"), m_advancedPart), 1, 0);
    m_proxyPort = new QLineEdit(QStringLiteral("80"), m_advancedPart);
    adv->addWidget(m_proxyPort, 1, 1);
    m_advancedPart->hide();
    layout->addWidget(m_advancedPart);
    auto* buttons = new QHBoxLayout;
    auto* check = new QPushButton(QStringLiteral("Check &Now"), this);
    m_advanced = new QPushButton(QStringLiteral("Advanced >>"), this);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    buttons->addWidget(check);
    buttons->addWidget(m_advanced);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    m_info.CurrentVersion = QStringLiteral("1.03.2a");
    m_info.VersionFormat = TWfiVersionFormat::wfivSimpleString;
    m_info.InfoTags = TWfiTags::ReminderTags();
    m_info.SetHomeURL(m_store.ReadString(Section, QStringLiteral("Update Page"), DefaultHomeUrl));

    // A missing entry means 1, every 3 months. The clamp turns a stored 9 into 5, "never", and a
    // negative number into 0, every 1 month.
    m_interval->setCurrentIndex(std::clamp(m_store.ReadInteger(Section, QStringLiteral("Update Reminder"), 1), 0, 5));
    const QString last = m_store.ReadString(Section, QStringLiteral("Last Check"), QString());
    const QDate lastDate = QDate::fromString(last, Qt::ISODate);
    m_lastCheck->setText(lastDate.isValid() ? QLocale().toString(lastDate, QLocale::ShortFormat)
                                            : QStringLiteral("never"));
    ShowNext(false);

    connect(m_interval, &QComboBox::currentIndexChanged, this, [this] { ShowNext(true); });
    connect(m_advanced, &QPushButton::clicked, this, [this] {
        const bool show = !m_advancedPart->isVisible();
        m_advancedPart->setVisible(show);
        m_advanced->setText(show ? QStringLiteral("Advanced <<") : QStringLiteral("Advanced >>"));
    });
    connect(m_proxyHost, &QLineEdit::textChanged, this, [this](const QString& t) { m_info.ProxyHost = t; });
    // Text that is no number from 1 to 65535 falls back to 80: "8080" gives 8080, while "70000"
    // and an empty field give 80. The field keeps what was typed.
    connect(m_proxyPort, &QLineEdit::textChanged, this, [this](const QString& t) {
        bool ok = false;
        const int port = t.toInt(&ok);
        m_info.ProxyPort = ok && port > 0 && port < 65536 ? port : 80;
    });
    connect(check, &QPushButton::clicked, this, &TFormUpdateReminder::CheckNow);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

// Shows the date of the next reminder, counted from today: position 2 adds 6 months. addMonths
// stays within the target month, so January 31 plus 1 month gives the last day of February. With
// `store` false the interval is not written back, as it has just been read.
void TFormUpdateReminder::ShowNext(bool store) {
    const int position = m_interval->currentIndex();
    if (position >= 5) {
        m_next->setText(QStringLiteral("never"));
        if (store) m_store.WriteInteger(Section, QStringLiteral("Update Reminder"), position);
        return;
    }
    if (store) m_store.WriteInteger(Section, QStringLiteral("Update Reminder"), position);
    const QDate today = QDate::currentDate();
    m_store.WriteString(Section, QStringLiteral("Last Update"), today.toString(Qt::ISODate));
    m_next->setText(QLocale().toString(today.addMonths(Months[std::max(0, position)]), QLocale::ShortFormat));
}

QString TFormUpdateReminder::NextReminderText() const { return m_next->text(); }
QString TFormUpdateReminder::LastCheckText() const { return m_lastCheck->text(); }

// Active() after the run means the update page was read, so the date of the check is saved even if
// no download page was opened.
void TFormUpdateReminder::CheckNow() {
    const bool downloaded = m_info.CheckAndDownload();
    if (m_info.Active()) {
        const QDate today = QDate::currentDate();
        m_store.WriteString(Section, QStringLiteral("Last Check"), today.toString(Qt::ISODate));
        m_lastCheck->setText(QLocale().toString(today, QLocale::ShortFormat));
    }
    if (downloaded) return;
    if (!m_info.Active())
        ReportError(m_info.CheckFailureText(), TMessageKind::mkWarning);
    else
        ReportError(QStringLiteral("No new update available."), TMessageKind::mkInformation);
}

// QDialog's accept() and reject() both end here, so the interval is saved whether the user presses
// Close or Escape.
void TFormUpdateReminder::done(int result) {
    m_store.WriteInteger(Section, QStringLiteral("Update Reminder"), m_interval->currentIndex());
    QDialog::done(result);
}
