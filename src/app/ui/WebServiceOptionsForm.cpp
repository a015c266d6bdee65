/*
 * Edits the stored web services on two tabs, one for the source and one for the proxy. Show()
 * fills the widgets from the service list and SaveService() reads them back into one settings
 * record, so a new field has to be added to both. Typing in the caption or source switches Save on
 * and Apply off; showing or saving a service reverses that. Apply saves and then accepts the
 * dialog, which tells the opener that services may have changed, while Cancel rejects it without
 * undoing earlier saves.
 */
#include "app/ui/WebServiceOptionsForm.h"

#include "controls/ControlSettings.h"
#include "model/ErrorReporter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
const QString BadCaption = QStringLiteral("A service caption must not be empty or blank, nor hold \"\\\" or \"/\".");
}

TFormWebServiceOptions::TFormWebServiceOptions(TRYNRegIniFile& store, QWidget* parent)
    : QDialog(parent), m_store(store), m_list(store) {
    setObjectName(QStringLiteral("FormWebServiceOptions"));
    setWindowTitle(QStringLiteral("Web Service Properties"));
    setMinimumSize(445, 340);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Services :"), this));
    m_services = new QComboBox(this);
    m_services->setObjectName(QStringLiteral("DBComboBoxEhServices"));
    top->addWidget(m_services, 1);
    m_new = new QPushButton(QStringLiteral("&New Service"), this);
    top->addWidget(m_new);
    layout->addLayout(top);
    auto* tabs = new QTabWidget(this);
    auto* source = new QWidget(tabs);
    auto* sf = new QFormLayout(source);
    m_caption = new QLineEdit(source);
    m_source = new QLineEdit(QStringLiteral("http://"), source);
    m_port = new QLineEdit(QStringLiteral("80"), source);
    m_timeout = new QDoubleSpinBox(source);
    // Set before any value: the spin box clamps to its range, and its default maximum of 99.99
    // would cut longer timeouts. Without decimals the value is whole seconds.
    m_timeout->setRange(0, 10000000);
    m_timeout->setSingleStep(30);
    m_timeout->setDecimals(0);
    m_timeout->setValue(90);
    sf->addRow(QStringLiteral("Service Caption :"), m_caption);
    sf->addRow(QStringLiteral("Enter the URL that supplies basic web service form design :"), m_source);
    sf->addRow(QStringLiteral("Http Port :"), m_port);
    sf->addRow(QStringLiteral("Timeout (seconds) :"), m_timeout);
    tabs->addTab(source, QStringLiteral("Web Service Source"));
    auto* proxy = new QWidget(tabs);
    auto* pf = new QFormLayout(proxy);
    m_useProxy = new QCheckBox(QStringLiteral("Use Proxy Server"), proxy);
    m_proxyServer = new QLineEdit(proxy);
    m_proxyPort = new QLineEdit(proxy);
    m_userName = new QLineEdit(proxy);
    m_password = new QLineEdit(proxy);
    m_password->setEchoMode(QLineEdit::Password);
    pf->addRow(m_useProxy);
    pf->addRow(QStringLiteral("Proxy Server :"), m_proxyServer);
    pf->addRow(QStringLiteral("Proxy Port :"), m_proxyPort);
    pf->addRow(QStringLiteral("Proxy User Name :"), m_userName);
    pf->addRow(QStringLiteral("Proxy Password :"), m_password);
    tabs->addTab(proxy, QStringLiteral("Proxy Server"));
    layout->addWidget(tabs, 1);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_save = new QPushButton(QStringLiteral("&Save Changes"), this);
    m_delete = new QPushButton(QStringLiteral("&Delete Service"), this);
    m_apply = new QPushButton(QStringLiteral("&Apply"), this);
    for (QPushButton* b : {cancel, m_save, m_delete, m_apply}) buttons->addWidget(b);
    layout->addLayout(buttons);

    m_services->addItems(m_list.Names());
    // toggled() fires only on a change, so the unchecked starting state has to be applied by hand.
    EnableProxy(false);
    m_save->setEnabled(false);

    // textEdited() reports typing only, not setText(), so filling the fields in Show() does not
    // count as an edit.
    connect(m_caption, &QLineEdit::textEdited, this, [this] { OnEdited(true); });
    connect(m_source, &QLineEdit::textEdited, this, [this] { OnEdited(false); });
    connect(m_useProxy, &QCheckBox::toggled, this, &TFormWebServiceOptions::EnableProxy);
    connect(m_services, &QComboBox::activated, this, &TFormWebServiceOptions::OnChosen);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] {
        const QString caption = m_caption->text();
        // Asks only when a changed caption meets a service that already exists, since saving would
        // then overwrite that one. Saving under an unchanged caption needs no question.
        if (m_captionChanged && m_list.Names().contains(caption) &&
            !AskYesNo(QStringLiteral("Save changes to the web service \"%1\"?").arg(caption)))
            return;
        SaveService();
    });
    connect(m_apply, &QPushButton::clicked, this, [this] {
        // A failed save leaves the window open with the entries intact, so the user can correct
        // them.
        if (SaveService()) accept();
    });
    connect(m_new, &QPushButton::clicked, this, [this] {
        // Only the selection, caption and source are reset; port, timeout and proxy fields keep
        // what they show, and the new service starts from them.
        m_services->setCurrentIndex(-1);
        m_caption->clear();
        m_source->setText(QStringLiteral("http://"));
        m_apply->setEnabled(false);
        m_save->setEnabled(true);
        m_caption->setFocus();
    });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        const QString caption = m_caption->text();
        if (!TWebServiceList::IsValidCaption(caption)) {
            ReportError(BadCaption);
            return;
        }
        if (AskYesNo(QStringLiteral("Delete the web service \"%1\"?").arg(caption))) m_list.Delete(caption);
        m_caption->clear();
        m_source->setText(QStringLiteral("http://"));
        m_apply->setEnabled(false);
        m_save->setEnabled(false);
    });
    // The window's bounds, one set for the editor whichever service it shows; the
    // services' own values are read and written through the service list only.
    RestoreControls(m_store, this, QString(), false);
}

void TFormWebServiceOptions::done(int result) {
    // Stores the bounds only. Without the walk over the children, neither the services' values nor
    // the proxy password end up in the window's own section.
    SaveControls(m_store, this, QString(), false);
    QDialog::done(result);
}

void TFormWebServiceOptions::SetCaption(const QString& caption) { Show(caption); }

void TFormWebServiceOptions::Show(const QString& caption) {
    m_loading = true;
    const TWebServiceSettings s = m_list.Read(caption);
    // An unknown caption gives -1, which leaves the combo box without a selection.
    m_services->setCurrentIndex(m_services->findText(caption));
    m_caption->setText(TWebServiceList::IsValidCaption(caption) ? s.ServiceCaption : QString());
    m_source->setText(s.WebSource);
    m_port->setText(s.TargetPort);
    m_timeout->setValue(s.Timeout);
    m_useProxy->setChecked(s.UseProxy);
    // Needed beside setChecked(), which emits nothing when the box already has that state.
    EnableProxy(s.UseProxy);
    m_proxyServer->setText(s.ProxyServer);
    m_proxyPort->setText(s.ProxyPort);
    m_userName->setText(s.UserName);
    m_password->setText(s.Password);
    m_shown = caption;
    // Reset after the fields are filled: what is shown now equals what is stored, so there is
    // nothing to save and Apply is available.
    m_captionChanged = false;
    m_save->setEnabled(false);
    m_apply->setEnabled(true);
    m_loading = false;
}

void TFormWebServiceOptions::OnEdited(bool captionEdited) {
    if (m_loading) return;
    if (captionEdited) m_captionChanged = true;
    m_save->setEnabled(true);
    m_apply->setEnabled(false);
}

void TFormWebServiceOptions::EnableProxy(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{m_proxyServer, m_proxyPort, m_userName, m_password})
        w->setEnabled(on);
}

void TFormWebServiceOptions::OnChosen(int index) {
    if (m_loading || index < 0) return;
    const QString chosen = m_services->itemText(index);
    // Choosing the service already shown reloads nothing, so edits in progress stay.
    if (chosen == m_caption->text()) return;
    // The name was copied above because SaveService() moves the selection to the service it saved;
    // Show() then moves it on to the chosen one.
    if (m_save->isEnabled() && AskYesNo(QStringLiteral("Save current edits?"))) SaveService();
    Show(chosen);
}

bool TFormWebServiceOptions::SaveService() {
    TWebServiceSettings s;
    s.ServiceCaption = m_caption->text();
    // Checked before anything is written, so a bad caption changes neither the list nor the
    // buttons.
    if (!TWebServiceList::IsValidCaption(s.ServiceCaption)) {
        ReportError(BadCaption);
        return false;
    }
    // Address, server and ports are trimmed, as stray blanks there are no part of the value.
    // Caption, user name and password are taken exactly as typed.
    s.WebSource = m_source->text().trimmed();
    s.TargetPort = m_port->text().trimmed();
    s.Timeout = m_timeout->value();
    s.UseProxy = m_useProxy->isChecked();
    s.ProxyServer = m_proxyServer->text().trimmed();
    s.ProxyPort = m_proxyPort->text().trimmed();
    s.UserName = m_userName->text();
    s.Password = m_password->text();
    if (!m_list.Save(s)) return false;
    // A service saved for the first time joins the combo box here; one already listed is not added
    // twice.
    if (m_services->findText(s.ServiceCaption) < 0) m_services->addItem(s.ServiceCaption);
    m_loading = true;
    m_services->setCurrentIndex(m_services->findText(s.ServiceCaption));
    m_loading = false;
    m_shown = s.ServiceCaption;
    m_captionChanged = false;
    m_save->setEnabled(false);
    m_apply->setEnabled(true);
    return true;
}
