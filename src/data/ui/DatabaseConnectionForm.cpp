/*
 * Lets the user describe a database connection in a dialog, with smaller ones to confirm a server
 * or ask for a password. DatabasePathDialogs ties them together as hooks: the connection dialog is
 * filled by SetParams, then LoadPassword, and after OK it is read back before StorePassword
 * updates the keyring. The driver box's index doubles as the TDatabaseKind value. Kept passwords
 * are filed under the connection string of what Params returns.
 */
#include "data/ui/DatabaseConnectionForm.h"

#include "settings/ProgramIniFile.h"
#include "data/ui/FieldDefsUnit.h"
#include "display/ui/DialogHelp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// The order is fixed: Params casts the selected index to TDatabaseKind, SetParams does the
// reverse, and UpdateControls tests the numbers 0 to 3. A new driver needs the same place here and
// in that enum.
const char* const kDriverNames[] = {"SQLite", "PostgreSQL", "Access (ODBC)", "ODBC"};
}

TFormDatabaseConnection::TFormDatabaseConnection(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Database Connection"));
    setObjectName(QStringLiteral("FormDatabaseConnection"));
    auto* form = new QFormLayout;
    ComboBoxDriver = new QComboBox(this);
    for (const char* name : kDriverNames) ComboBoxDriver->addItem(QString::fromLatin1(name));
    form->addRow(QStringLiteral("&Driver:"), ComboBoxDriver);

    EditFile = new QLineEdit(this);
    ButtonBrowse = new QPushButton(QStringLiteral("&Browse..."), this);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(EditFile, 1);
    fileRow->addWidget(ButtonBrowse);
    m_fileLabel = new QLabel(QStringLiteral("&File:"), this);
    m_fileLabel->setBuddy(EditFile);
    form->addRow(m_fileLabel, fileRow);

    ComboBoxOdbcDriver = new QComboBox(this);
    ComboBoxOdbcDriver->setEditable(true);
    for (const TOdbcDriverInfo& d : InstalledOdbcDrivers()) ComboBoxOdbcDriver->addItem(d.Name);
    form->addRow(QStringLiteral("ODBC dri&ver:"), ComboBoxOdbcDriver);

    EditHost = new QLineEdit(this);
    m_hostLabel = new QLabel(QStringLiteral("&Host:"), this);
    m_hostLabel->setBuddy(EditHost);
    form->addRow(m_hostLabel, EditHost);
    SpinPort = new QSpinBox(this);
    SpinPort->setRange(0, 65535);
    // Qt shows this text in place of the range's minimum, so port 0 reads as "(default)" and
    // Params passes it on as 0.
    SpinPort->setSpecialValueText(QStringLiteral("(default)"));
    form->addRow(QStringLiteral("&Port:"), SpinPort);
    EditDatabase = new QLineEdit(this);
    form->addRow(QStringLiteral("D&atabase:"), EditDatabase);
    EditUser = new QLineEdit(this);
    form->addRow(QStringLiteral("&User:"), EditUser);
    EditPassword = new QLineEdit(this);
    EditPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Pass&word:"), EditPassword);
    CheckRemember = new QCheckBox(QStringLiteral("&Remember password"), this);
    form->addRow(QString(), CheckRemember);

    auto* buttons = new QDialogButtonBox(this);
    ButtonOK = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ButtonCancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    ButtonHelp = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    ButtonOK->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // A failed Validate leaves the dialog open with the entries intact, so OK closes it only with
    // usable parameters named.
    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        if (Validate()) accept();
    });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonHelp, &QPushButton::clicked, this, [this] {
        if (RYNOnHelp) RYNOnHelp(this, HelpTopic());
    });
    connect(ComboBoxDriver, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    connect(ButtonBrowse, &QPushButton::clicked, this, [this] {
        const bool access = ComboBoxDriver->currentIndex() == 2;
        const QString filter = access ? QStringLiteral("MS Access (*.mdb *.accdb);;All (*)")
                                      : QStringLiteral("SQLite (*.sqlite *.sqlite3 *.db *.gpkg);;All (*)");
        const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Database File"), EditFile->text(), filter);
        if (!name.isEmpty()) EditFile->setText(name);
    });
    InstallHelpKey(this, HelpTopic(), &RYNOnHelp);
    UpdateControls();
}

// Enables what fits the chosen driver. Index 2 (Access) turns on the file row and the ODBC driver
// box; index 3 (ODBC) turns on the driver box and the server fields. Disabled controls keep their
// text, so the methods that read them must skip what does not apply.
void TFormDatabaseConnection::UpdateControls() {
    const int kind = ComboBoxDriver->currentIndex();
    const bool file = kind == 0 || kind == 2;
    const bool server = kind == 1 || kind == 3;
    EditFile->setEnabled(file);
    ButtonBrowse->setEnabled(file);
    ComboBoxOdbcDriver->setEnabled(kind >= 2);
    EditHost->setEnabled(server);
    SpinPort->setEnabled(server);
    EditDatabase->setEnabled(server);
    EditUser->setEnabled(server);
    EditPassword->setEnabled(server);
    CheckRemember->setEnabled(server);
    if (kind == 2 && ComboBoxOdbcDriver->currentText().isEmpty()) ComboBoxOdbcDriver->setCurrentText(JetProviderName());
}

// Database goes to one of two boxes and the other is emptied: an SQLite path lands in EditFile, a
// PostgreSQL database name in EditDatabase. The password is left to LoadPassword.
void TFormDatabaseConnection::SetParams(const TConnectionParams& params) {
    ComboBoxDriver->setCurrentIndex(int(params.Kind));
    const bool file = params.Kind == TDatabaseKind::dkSQLite || params.Kind == TDatabaseKind::dkAccess;
    EditFile->setText(file ? params.Database : QString());
    EditDatabase->setText(file ? QString() : params.Database);
    EditHost->setText(params.Host);
    SpinPort->setValue(params.Port);
    EditUser->setText(params.User);
    ComboBoxOdbcDriver->setCurrentText(params.OdbcDriver);
    // Needed although a changed index has already triggered it: an unchanged index sends no
    // signal, and for Access with an empty OdbcDriver the driver box has just been emptied, so the
    // default driver must be filled in again.
    UpdateControls();
}

// Takes over the fields that belong to the chosen driver and leaves the others at their defaults,
// so a host typed for PostgreSQL is dropped after a switch to SQLite. Trimming matters because the
// connection string made from this result is the keyring key: a blank after the host name could
// otherwise give a different key.
TConnectionParams TFormDatabaseConnection::Params() const {
    TConnectionParams p;
    p.Kind = TDatabaseKind(ComboBoxDriver->currentIndex());
    const bool file = p.Kind == TDatabaseKind::dkSQLite || p.Kind == TDatabaseKind::dkAccess;
    p.Database = file ? EditFile->text().trimmed() : EditDatabase->text().trimmed();
    if (!file) {
        p.Host = EditHost->text().trimmed();
        p.Port = SpinPort->value();
        p.User = EditUser->text().trimmed();
    }
    if (p.Kind == TDatabaseKind::dkAccess || p.Kind == TDatabaseKind::dkOdbc) p.OdbcDriver = ComboBoxOdbcDriver->currentText().trimmed();
    return p;
}

// Empty for the file drivers, even when text typed for a server is still in the disabled box. It
// is not trimmed, as blanks can be part of a password.
QString TFormDatabaseConnection::Password() const { return EditPassword->isEnabled() ? EditPassword->text() : QString(); }
bool TFormDatabaseConnection::RememberPassword() const { return CheckRemember->isEnabled() && CheckRemember->isChecked(); }

// Call it after SetParams, because the lookup key is worked out from the controls as they stand.
void TFormDatabaseConnection::LoadPassword(TSecretStore* secrets) {
    if (!secrets) return;
    if (std::optional<QString> kept = secrets->ReadSecret(Params().ConnectionString())) {
        EditPassword->setText(*kept);
        // Ticked to match the keyring: left unticked, pressing OK would make StorePassword delete
        // the entry just read.
        CheckRemember->setChecked(true);
    }
}

void TFormDatabaseConnection::StorePassword(TSecretStore* secrets) const {
    if (!secrets || !Params().IsServer()) return;
    if (RememberPassword())
        secrets->WriteSecret(Params().ConnectionString(), Password());
    else
        secrets->DeleteSecret(Params().ConnectionString());
}

// Stops at the first problem, so an ODBC connection lacking both database and driver gets the
// message about the database.
bool TFormDatabaseConnection::Validate() {
    const TConnectionParams p = Params();
    QString problem;
    if (p.Database.isEmpty())
        problem = (p.Kind == TDatabaseKind::dkSQLite || p.Kind == TDatabaseKind::dkAccess) ? QStringLiteral("Choose a database file.")
                                                                                            : QStringLiteral("Enter the database name.");
    else if ((p.Kind == TDatabaseKind::dkAccess || p.Kind == TDatabaseKind::dkOdbc) && p.OdbcDriver.isEmpty())
        problem = QStringLiteral("Choose an ODBC driver.");
    if (problem.isEmpty()) return true;
    QMessageBox::warning(this, windowTitle(), problem);
    return false;
}

TFormDatabasePassword::TFormDatabasePassword(const TConnectionParams& params, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Database Password"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Password for this connection:\n\n") + params.Description(), this));
    EditPassword = new QLineEdit(this);
    EditPassword->setEchoMode(QLineEdit::Password);
    layout->addWidget(EditPassword);
    CheckRemember = new QCheckBox(QStringLiteral("&Remember password"), this);
    layout->addWidget(CheckRemember);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// No is the default button, so pressing Enter declines, and a result other than Yes counts as a
// refusal.
bool TConnectionPromptDialogs::ConfirmServer(const TConnectionParams& params) {
    return QMessageBox::question(m_parent, QStringLiteral("Database Connection"),
                                 QStringLiteral("Connect to this database server?\n\n") + params.Description(),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

// No value means the user cancelled, while an empty string is a blank password that was confirmed;
// callers must keep the two apart. On cancel, remember keeps the value it came with.
std::optional<QString> TConnectionPromptDialogs::AskPassword(const TConnectionParams& params, bool& remember) {
    TFormDatabasePassword dialog(params, m_parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    remember = dialog.CheckRemember->isChecked();
    return dialog.EditPassword->text();
}

// The lambdas hold copies of the parent and secrets pointers, not the objects, so both objects
// must live as long as the hooks are used.
TDatabasePathHooks DatabasePathDialogs(QWidget* parent, TConnectionPrompt* prompt, TSecretStore* secrets) {
    TDatabasePathHooks hooks;
    hooks.Prompt = prompt;
    hooks.Secrets = secrets;
    hooks.EditConnection = [parent, secrets](TConnectionParams& params, QString& password, bool& remember) {
        TFormDatabaseConnection dialog(parent);
        dialog.SetParams(params);
        dialog.LoadPassword(secrets);
        // Cancelling returns before params, password, remember or the keyring is touched.
        if (dialog.exec() != QDialog::Accepted) return false;
        params = dialog.Params();
        password = dialog.Password();
        remember = dialog.RememberPassword();
        dialog.StorePassword(secrets);
        return true;
    };
    hooks.ChooseTable = [parent](const QStringList& tables) -> std::optional<QString> {
        TFormAcessTableNames dialog(parent);
        dialog.SetTableNames(tables);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        const QString table = dialog.CheckedTableName();
        // OK with no table ticked is reported the same way as Cancel.
        if (table.isEmpty()) return std::nullopt;
        return table;
    };
    return hooks;
}
