// The database connection dialog and the questions before a connection, offscreen.
#include "settings/ProgramIniFile.h"
#include "data/ui/DatabaseConnectionForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>

namespace {
// An in-memory secret store whose writes always succeed. The tests look into Kept directly to see
// what was stored and under which key.
class TMapSecrets : public TSecretStore {
public:
    bool WriteSecret(const QString& key, const QString& text) override {
        Kept[key] = text;
        return true;
    }
    std::optional<QString> ReadSecret(const QString& key) override {
        // Looked up with find, because operator[] would insert an empty entry on a miss and spoil
        // the checks that Kept is empty.
        auto it = Kept.find(key);
        return it == Kept.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    void DeleteSecret(const QString& key) override { Kept.erase(key); }
    std::map<QString, QString> Kept;
};

// Runs action on the next modal window that opens (a message box or a dialog).
void OnNextModal(std::function<void(QWidget*)> action) {
    // A modal call blocks its caller, so the action must be queued before the call that opens the
    // window. The timer then fires inside the modal event loop, polling every 10 ms until a modal
    // widget is active.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // Stopped before action runs, since action may spin an event loop and let the timer
            // fire again. A direct delete would destroy this lambda while it is still running,
            // hence deleteLater.
            timer->stop();
            timer->deleteLater();
            action(w);
        }
    });
    timer->start();
}
} // namespace

TEST(DatabaseConnectionForm, EditsParamsAndKeepsPasswordOnlyWhenAsked) {
    TFormDatabaseConnection form;
    TConnectionParams p;
    p.Kind = TDatabaseKind::dkPostgreSQL;
    p.Host = "/run/pg";
    p.Port = 5433;
    p.Database = "fieldwork";
    p.User = "ann";
    form.SetParams(p);
    EXPECT_EQ(form.Params(), p);
    EXPECT_FALSE(form.EditFile->isEnabled());
    EXPECT_TRUE(form.EditHost->isEnabled());

    TMapSecrets secrets;
    form.EditPassword->setText("s3cret");
    form.StorePassword(&secrets);
    // With the remember box unchecked, StorePassword writes nothing even though a password was
    // typed.
    EXPECT_TRUE(secrets.Kept.empty());
    form.CheckRemember->setChecked(true);
    form.StorePassword(&secrets);
    ASSERT_EQ(secrets.Kept.size(), 1u);
    // The connection string is the lookup key, so it must not contain the password itself.
    EXPECT_EQ(secrets.Kept.begin()->first, p.ConnectionString());
    EXPECT_FALSE(secrets.Kept.begin()->first.contains("s3cret"));

    TFormDatabaseConnection again;
    again.SetParams(p);
    again.LoadPassword(&secrets);
    EXPECT_EQ(again.Password(), "s3cret");
    EXPECT_TRUE(again.RememberPassword());
    // Storing with the box unchecked also removes the entry kept earlier, so a password once
    // remembered can be forgotten.
    again.CheckRemember->setChecked(false);
    again.StorePassword(&secrets);
    EXPECT_TRUE(secrets.Kept.empty());

    // A file driver: the file is the database; nothing of the server is kept.
    form.ComboBoxDriver->setCurrentIndex(0);
    form.EditFile->setText("/data/field;notes.sqlite");
    const TConnectionParams file = form.Params();
    EXPECT_EQ(file.Kind, TDatabaseKind::dkSQLite);
    EXPECT_EQ(file.Database, "/data/field;notes.sqlite");
    EXPECT_TRUE(file.Host.isEmpty());
    EXPECT_TRUE(form.Password().isEmpty());

    // OK without a file says why and stays open.
    form.EditFile->clear();
    QString said;
    // Validate blocks in its message box, so the handler is queued first. The text is read before
    // reject closes the box and lets Validate return.
    OnNextModal([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) said = box->text();
        qobject_cast<QDialog*>(w)->reject();
    });
    EXPECT_FALSE(form.Validate());
    EXPECT_EQ(said, "Choose a database file.");
}

TEST(DatabaseConnectionForm, HooksEditTheConnectionAndAskBeforeConnecting) {
    TMapSecrets secrets;
    TConnectionPromptDialogs prompt(nullptr);
    TDatabasePathHooks hooks = DatabasePathDialogs(nullptr, &prompt, &secrets);
    TConnectionParams p;
    p.Kind = TDatabaseKind::dkAccess;
    p.Database = "/data/a.mdb";
    p.OdbcDriver = "MDBTools";
    OnNextModal([](QWidget* w) {
        auto* form = qobject_cast<TFormDatabaseConnection*>(w);
        ASSERT_NE(form, nullptr);
        form->EditFile->setText("/data/b.mdb");
        form->ButtonOK->click();
    });
    QString password;
    // Starts as true so that the false expected below proves EditConnection writes this output.
    bool remember = true;
    ASSERT_TRUE(hooks.EditConnection(p, password, remember));
    EXPECT_EQ(p.Database, "/data/b.mdb");
    EXPECT_EQ(p.Kind, TDatabaseKind::dkAccess);
    EXPECT_FALSE(remember);

    TConnectionParams server;
    server.Kind = TDatabaseKind::dkPostgreSQL;
    server.Host = "db.example.org";
    server.Database = "fieldwork";
    server.User = "ann";
    QString shown;
    OnNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        shown = box->text();
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_TRUE(prompt.ConfirmServer(server));
    EXPECT_TRUE(shown.contains("Host: db.example.org"));
    EXPECT_TRUE(shown.contains("Database: fieldwork"));
    EXPECT_TRUE(shown.contains("User: ann"));
    OnNextModal([](QWidget* w) {
        auto* dialog = qobject_cast<TFormDatabasePassword*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->EditPassword->setText("pw");
        dialog->CheckRemember->setChecked(true);
        dialog->accept();
    });
    // Starts as false, so the true expected below can only come from the checked box.
    bool keep = false;
    EXPECT_EQ(prompt.AskPassword(server, keep), std::optional<QString>("pw"));
    EXPECT_TRUE(keep);
    // Cancelling yields nullopt, which a caller can tell apart from an empty password.
    OnNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(prompt.AskPassword(server, keep), std::nullopt);
}
