/*
 * Runs a dialog that fetches a form description from a web service, builds input controls from it
 * and sends what the user entered. The first show loads the description; after that the data
 * action starts either a query or a post. The running request's pointer is set before the start
 * and cleared in its termination handler, and the toolbar is off in between, so each way out has
 * to switch it on again. A query's empty layer waits in a member until the answer fills it and it
 * goes to the callback. Closing stores bounds, help state and inputs.
 */
#include "app/ui/WebServiceForm.h"

#include "app/WebServiceRequest.h"
#include "app/WebServiceSettings.h"
#include "settings/ProgramIniFile.h"
#include "controls/ControlSettings.h"
#include "app/ui/WebServiceControls.h"
#include "app/ui/WebServiceOptionsForm.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTextBrowser>
#include <QTime>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

TFormWebServiceError::TFormWebServiceError(const QString& text, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Web Service Error"));
    setMinimumSize(450, 250);
    auto* layout = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral("Web service resource returned a non-standard XML responce.\n"
                                             "Review the responce text below to determine the source of this error:"),
                              this);
    header->setTextFormat(Qt::PlainText);
    layout->addWidget(header);
    auto* body = new QPlainTextEdit(this);
    // Text() finds the edit by this object name, so both places must use the same string.
    body->setObjectName(QStringLiteral("ErrorText"));
    body->setReadOnly(true);
    body->setPlainText(text); // shown as text: nothing from the network is rendered
    layout->addWidget(body, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* copy = buttons->addButton(QStringLiteral("C&opy to Clipboard"), QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::RejectRole);
    // Captures the edit and not `text`, a reference that need not outlive the constructor. The
    // selection only shows the user what was copied; the clipboard gets the whole text.
    connect(copy, &QPushButton::clicked, this, [body] {
        body->selectAll();
        QApplication::clipboard()->setText(body->toPlainText());
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QString TFormWebServiceError::Text() const {
    return findChild<QPlainTextEdit*>(QStringLiteral("ErrorText"))->toPlainText();
}

TFormWebService::TFormWebService(TRYNRegIniFile& store, QWidget* parent) : QDialog(parent), m_store(store) {
    setObjectName(QStringLiteral("FormWebService"));
    setWindowTitle(QStringLiteral("Web Service"));
    setMinimumSize(500, 350);
    auto* layout = new QVBoxLayout(this);
    m_toolbar = new QToolBar(this);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_exit = m_toolbar->addAction(QStringLiteral("E&xit"));
    m_edit = m_toolbar->addAction(QStringLiteral("&Edit Services"));
    m_refresh = m_toolbar->addAction(QStringLiteral("&Refresh"));
    m_data = m_toolbar->addAction(QStringLiteral("&Data"));
    m_help = m_toolbar->addAction(QStringLiteral("&Help"));
    m_help->setCheckable(true);
    layout->addWidget(m_toolbar);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    layout->addWidget(m_title);
    m_splitter = new QSplitter(this);
    auto* left = new QWidget(m_splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(left);
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // it. Its object name becomes part of the settings section of the controls built on it.
    m_panel = new QWidget;
    m_panel->setObjectName(QStringLiteral("WebControlsPanel"));
    m_panel->setMinimumSize(400, 250);
    scroll->setWidget(m_panel);
    leftLayout->addWidget(scroll, 1);
    m_infoPanel = new QWidget(left);
    auto* infoLayout = new QVBoxLayout(m_infoPanel);
    m_info = new QLabel(QStringLiteral("Please wait..."), m_infoPanel);
    m_info->setTextFormat(Qt::PlainText);
    m_info->setWordWrap(true);
    m_busy = new QProgressBar(m_infoPanel);
    m_busy->setRange(0, 0); // a busy indicator
    infoLayout->addWidget(m_info);
    infoLayout->addWidget(m_busy);
    leftLayout->addWidget(m_infoPanel);
    m_infoPanel->hide();
    m_helpPane = new QTextBrowser(m_splitter);
    m_helpPane->setOpenLinks(false);
    m_helpPane->setHtml(
        QStringLiteral("<b>Use the tab key or click on any item to select it and show its help information.</b>"));
    m_helpPane->hide();
    layout->addWidget(m_splitter, 1);
    // Stays off until a description is loaded; from then on EnableToolbar() decides.
    m_data->setEnabled(false);

    connect(m_exit, &QAction::triggered, this, &QDialog::accept);
    // done() stores the inputs before the window ends, so the window opened next can restore them.
    connect(m_refresh, &QAction::triggered, this, [this] {
        if (AskYesNo(QStringLiteral("This will close the window and immediately reopen it.  Continue?")))
            done(RetryResult);
    });
    connect(m_data, &QAction::triggered, this, &TFormWebService::SendData);
    // The editor is accepted only through its apply button, after a successful save, so a
    // cancelled editor never leads to the question about reloading.
    connect(m_edit, &QAction::triggered, this, [this] {
        TFormWebServiceOptions editor(m_store, this);
        editor.SetCaption(m_caption);
        const int result = ExecDialog ? ExecDialog(editor) : editor.exec();
        if (result == QDialog::Accepted && AskYesNo(QStringLiteral("Check for web service information now?")))
            done(RetryResult);
    });
    // triggered() comes from a click and carries the new check state; setChecked() does not emit
    // it. That lets showEvent() set the toggle without changing the window's width.
    connect(m_help, &QAction::triggered, this, &TFormWebService::ToggleHelp);

    // Has to come before the list is first read, which happens in LoadDescription() or in the
    // services editor.
    TWebServiceList(m_store).ConvertOldLayout();
}

TFormWebService::~TFormWebService() {
    // Done here, while the members its handler uses still exist. The pointer is null when no
    // request is left, and deleting null does nothing.
    delete m_running.data(); // aborts a running exchange; no handler runs
}

namespace {
// The toggle is an action and not a widget, so SaveControls() does not reach it; its state is
// stored under this name in the window's own section.
const QString HelpValue = QStringLiteral("ToolButtonHelp");
}

void TFormWebService::showEvent(QShowEvent* event) {
    // Show events can come again, for example after the window was minimized; the stored state and
    // the description are taken only the first time.
    if (!m_loadedOnce) {
        // The stored bounds already hold the help pane when it was shown: showing
        // it now leaves the width alone (only a click on "&Help" changes it).
        RestoreControls(m_store, this, QString(), false);
        const bool help = m_store.ReadBool(FormSectionName(this), HelpValue, false);
        m_help->setChecked(help);
        m_helpPane->setVisible(help);
    }
    QDialog::showEvent(event);
    if (!m_loadedOnce) {
        // Set before the call, so that a show event arriving during the load cannot start a second
        // one.
        m_loadedOnce = true;
        LoadDescription();
    }
}

void TFormWebService::done(int result) {
    // accept(), reject() and RetryResult all end here. The walk covers the generated controls too:
    // one placed directly on the panel is kept in section "FormWebService\WebControlsPanel" under
    // its own object name.
    SaveControls(m_store, this, QString(), true);
    m_store.WriteBool(FormSectionName(this), HelpValue, m_help->isChecked());
    QDialog::done(result);
}

QString TFormWebService::InfoText() const { return m_info->text(); }

void TFormWebService::SetInfo(const QString& text, bool busy) {
    m_info->setText(text);
    m_busy->setVisible(busy);
    // An empty text hides the whole panel, the busy bar included, so SetInfo(QString(), false)
    // ends a wait.
    m_infoPanel->setVisible(!text.isEmpty());
}

void TFormWebService::EnableToolbar(bool on) {
    // The loop also switches "&Data" on, so the line after it must come second: without a service
    // or a loaded description there is nothing to send.
    for (QAction* a : m_toolbar->actions()) a->setEnabled(on);
    if (on) m_data->setEnabled(!m_caption.isEmpty() && m_description.Loaded());
}

void TFormWebService::ShowWebServiceError(const QString& text) {
    if (OnShowError) {
        OnShowError(text);
        return;
    }
    TFormWebServiceError window(text, this);
    window.exec();
}

void TFormWebService::ToggleHelp(bool on) {
    // Only a click changes the width: on widens by the pane's width, off narrows by
    // what the last click on added (the pane's width when it was shown at opening).
    if (on == !m_helpPane->isHidden()) return;
    if (on) {
        // With a pane 150 wide, 200 is added: a window of 600 grows to 800, and the next click
        // goes back to 800 - 200 = 600.
        m_helpAdded = std::max(200, m_helpPane->width());
        m_helpPane->setVisible(true);
        resize(width() + m_helpAdded, height());
    } else {
        // No width was added when the pane was already open as the window appeared; the pane's
        // present width is used then, read before it is hidden.
        const int amount = m_helpAdded > 0 ? m_helpAdded : m_helpPane->width();
        m_helpPane->setVisible(false);
        m_helpAdded = 0;
        resize(std::max(minimumWidth(), width() - amount), height());
    }
}

void TFormWebService::ShowControlHelp(QWidget* control) {
    const QString hint = control->property("ostrelWebServiceHint").toString();
    // For "City|Name of the town" the title is "City" and the text below it "Name of the town". A
    // missing short part falls back to the control's object name.
    const auto [shortHint, longHint] = SplitHint(hint);
    const QString title = shortHint.isEmpty() ? control->objectName() : shortHint;
    // Both parts come from the service and are escaped, so tags in them appear as text. Giving
    // arg() both at once keeps a "%2" inside the title from being taken for the second
    // placeholder.
    m_helpPane->setHtml(QStringLiteral("<p><font face=Arial size=4 color=#0000FF><b>%1</b></font></p><hr>%2")
                            .arg(title.toHtmlEscaped(),
                                 (longHint.isEmpty() ? QStringLiteral("No Help Available") : longHint).toHtmlEscaped()));
}

void TFormWebService::LoadDescription() {
    TWebServiceList list(m_store);
    m_caption = list.ActiveService();
    m_title->setText(m_caption);
    // Returns before the toolbar is switched off, so the user can still open the services editor.
    if (m_caption.isEmpty()) {
        SetInfo(QStringLiteral("Click on \"Edit Service\" or \"Services\" to assign or select a web service."), false);
        m_data->setEnabled(false);
        return;
    }
    TWebRequestRecord record = list.Connection(m_caption);
    // The connection record is taken from the settings, but its address is replaced by the one
    // that supplies the form description.
    record.Url = QUrl(list.Read(m_caption).WebSource.trimmed());
    SetInfo(QStringLiteral("Request sent. Please wait..."), true);
    EnableToolbar(false);
    auto* request = new TGetHttpThread(record, this);
    request->AnswerLimit = TXmlElementParse::DescriptionLimit;
    // Deletion is deferred because the request is still running this handler and its answer is
    // read further down. Clearing m_running at once makes Busy() false before any error window
    // opens.
    request->OnTerminate = [this](THttpThread& r) {
        r.deleteLater();
        m_running = nullptr;
        SetInfo(QString(), false);
        if (!r.Success) {
            ShowWebServiceError(r.ErrorText + QStringLiteral("\n\n") + r.AnswerText());
        } else {
            try {
                if (m_description.Load(r.AnswerText())) {
                    // Order matters: the controls must exist before their values can be restored.
                    // The sections match those written by done(), because ControlSection() climbs
                    // from each control to the window even when the walk starts at the panel.
                    BuildControls(m_description, m_panel, [this](QWidget* w) { ShowControlHelp(w); });
                    // The generated controls take the values they were left with.
                    RestoreControls(m_store, m_panel, QString(), true);
                    m_data->setText(m_description.Service().sendtype + QStringLiteral(" &Data"));
                }
            } catch (const EXmlParseError& e) {
                ShowWebServiceError(e.Message() + QStringLiteral("\n\n") + r.AnswerText());
            } catch (const Exception& e) {
                ShowWebServiceError(e.Message());
            }
        }
        // Reached after success and failure alike; "&Data" comes on only if the description is
        // loaded.
        EnableToolbar(true);
    };
    m_running = request;
    request->Start();
}

void TFormWebService::SendData() {
    // Guards callers other than the toolbar, whose button is already off in both cases.
    if (!m_description.Loaded() || m_running) return;
    // From here the chosen path has to switch the toolbar on again: a query in OnQueryDone(), a
    // post in OnPostDone() or at its early exits.
    EnableToolbar(false);
    if (m_description.Service().sendtype.toUpper() == QLatin1String("POST"))
        Post();
    else
        Query();
}

void TFormWebService::Query() {
    const QString query = BuildWebQuery(WebQueryParts(m_panel));
    SetInfo(QStringLiteral("Request sent. Please wait..."), true);
    m_layer = std::make_unique<TKVRShapeList>();
    m_layer->ShapeType = stPoint;
    // The time of day as a number from 0 to 100000, used to tell layers apart: 06:00 is 21600000
    // ms, a quarter of the day, and gives "Web Service 25000".
    const int stamp = int(std::nearbyint(QTime::currentTime().msecsSinceStartOfDay() / 86400000.0 * 100000.0));
    m_layer->Name = QStringLiteral("Web Service %1").arg(stamp);
    m_layer->FileName = m_layer->Name;
    TWebRequestRecord record = TWebServiceList(m_store).Connection(m_caption);
    record.Url = WebRequestUrl(m_description.Service().url, query);
    auto* request = new TGetHttpThread(record, this);
    request->OnTerminate = [this](THttpThread& r) { OnQueryDone(r); };
    // Set before Start(), so the handler's clearing of the pointer can never be overwritten
    // afterwards.
    m_running = request;
    request->Start();
}

void TFormWebService::OnQueryDone(THttpThread& r) {
    r.deleteLater();
    m_running = nullptr;
    SetInfo(QStringLiteral("Data received. Reformating. Please wait..."), true);
    // Moves the layer out of the member, which makes this function its owner: it is freed here on
    // each path that does not hand it over.
    std::unique_ptr<TKVRShapeList> layer = std::move(m_layer);
    if (!r.Success) {
        ShowWebServiceError(r.ErrorText + QStringLiteral("\n\n") + r.AnswerText());
    } else {
        try {
            m_data_xml.SetAnswer(r.Answer, r.Charset);
            SetInfo(QStringLiteral("Parsing and loading data. Please wait..."), true);
            // Three outcomes: records that cannot be parsed show the parser's text, parsed ones go
            // to OnDataReceived, and without such a receiver the raw answer is shown.
            if (!m_data_xml.ParseInto(*layer))
                ShowWebServiceError(m_data_xml.Text());
            else if (OnDataReceived)
                OnDataReceived(*this, std::move(layer));
            else
                ShowWebServiceError(r.AnswerText());
        } catch (const Exception& e) {
            ShowWebServiceError(e.Message() + QStringLiteral("\n\n") + r.AnswerText());
        }
    }
    layer.reset(); // freed unless handed over
    SetInfo(QString(), false);
    EnableToolbar(true);
}

void TFormWebService::Post() {
    // No provider and a null table are treated alike: the post is dropped without a message.
    TKVRDataFields* table = OnDataProvider ? OnDataProvider(*this) : nullptr;
    if (!table) {
        EnableToolbar(true);
        return;
    }
    if (table->RecordCount() == 0) {
        ReportError(QStringLiteral("There is no data in the selected dataset."));
        EnableToolbar(true);
        return;
    }
    // What is thrown while the body or request is prepared ends in the handler below, which hides
    // the wait text and switches the toolbar on. Once started, OnPostDone() does that.
    try {
        table->GoToRecord(0);
        const QByteArray body = BuildPostBody(*table, m_description.Service());
        SetInfo(QStringLiteral("Parsing and loading data. Please wait..."), true);
        if (m_description.Service().sendtype != QLatin1String("POST"))
            throw Exception(QStringLiteral("The requested operation is not a POST HTTP request.  Please reformat your "
                                           "web service XML document or contact your web site administrator."));
        TWebRequestRecord record = TWebServiceList(m_store).Connection(m_caption);
        record.Method = QStringLiteral("POST");
        record.Url = WebRequestUrl(m_description.Service().url, QString());
        record.Body = body;
        auto* request = new TPostHttpThread(record, this);
        request->OnTerminate = [this](THttpThread& r) { OnPostDone(r); };
        m_running = request;
        request->Start();
    } catch (const Exception& e) {
        SetInfo(QString(), false);
        ReportError(e.Message());
        EnableToolbar(true);
    }
}

void TFormWebService::OnPostDone(THttpThread& r) {
    r.deleteLater();
    m_running = nullptr;
    SetInfo(QString(), false);
    const QString answer = r.AnswerText().trimmed();
    // An empty answer or "ok" in any case counts as success, so " OK\n" passes after trimming.
    // Other text is shown as an error even when the exchange itself succeeded, then without an
    // error line in front.
    if (!r.Success || (!answer.isEmpty() && answer.compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0))
        ShowWebServiceError((r.Success ? QString() : r.ErrorText + QStringLiteral("\n\n")) + r.AnswerText());
    else
        ReportError(QStringLiteral("Data successfully posted."), TMessageKind::mkInformation);
    EnableToolbar(true);
}
