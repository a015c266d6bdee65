#pragma once
// "Database Connection": the small dialog that chooses a database: its driver;
// the file (SQLite, Access), or the server's host, port, database and user
// (PostgreSQL, ODBC); and a password, kept in the keyring only when "Remember
// password" is ticked. Also the questions asked before a connection that a file
// describes: the server confirmed, the password asked for.
#include "helplauncher/RynHelp.h"
#include "data/DatabaseConnection.h"
#include "data/DatabasePaths.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TSecretStore;

class TFormDatabaseConnection : public QDialog {
    Q_OBJECT
public:
    TRYNOnHelp RYNOnHelp;
    static QString HelpTopic() { return QStringLiteral("dbconnect.htm"); }
    explicit TFormDatabaseConnection(QWidget* parent = nullptr);

    QComboBox* ComboBoxDriver;
    QLineEdit* EditFile;
    QPushButton* ButtonBrowse;
    QComboBox* ComboBoxOdbcDriver;
    QLineEdit* EditHost;
    QSpinBox* SpinPort;
    QLineEdit* EditDatabase;
    QLineEdit* EditUser;
    QLineEdit* EditPassword;
    QCheckBox* CheckRemember;
    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;
    QPushButton* ButtonHelp;

    void SetParams(const TConnectionParams& params);
    TConnectionParams Params() const;
    QString Password() const;
    bool RememberPassword() const;
    // Fills the password from the keyring when it holds one for these params.
    void LoadPassword(TSecretStore* secrets);
    // Keeps the password in the keyring when "Remember password" is ticked, and
    // removes a kept one when it is not.
    void StorePassword(TSecretStore* secrets) const;

    // Checks that a file or a database is named; shows why not.
    bool Validate();

private:
    void UpdateControls();
    QLabel* m_fileLabel;
    QLabel* m_hostLabel;
};

// The questions asked before a connection described by a file.
class TConnectionPromptDialogs : public TConnectionPrompt {
public:
    explicit TConnectionPromptDialogs(QWidget* parent) : m_parent(parent) {}
    bool ConfirmServer(const TConnectionParams& params) override;
    std::optional<QString> AskPassword(const TConnectionParams& params, bool& remember) override;

private:
    QWidget* m_parent;
};

// The password question as a dialog of its own (for tests to drive).
class TFormDatabasePassword : public QDialog {
    Q_OBJECT
public:
    TFormDatabasePassword(const TConnectionParams& params, QWidget* parent = nullptr);
    QLineEdit* EditPassword;
    QCheckBox* CheckRemember;
};

// The user-interface hooks of the data module's database paths: the connection
// dialog, the table choice and the questions before connecting.
TDatabasePathHooks DatabasePathDialogs(QWidget* parent, TConnectionPrompt* prompt, TSecretStore* secrets);
