/*
 * Checks the dialogs that edit stored web services by clicking their buttons and then reading the
 * store through a separate TWebServiceList. Form and list share only the fixture's store, so what
 * Names() returns shows what a click really wrote. Questions to the user take their replies from
 * messages->Answers, which has to be filled before the click or trigger that asks.
 */
#include "settings/support/StoreFixture.h"

#include "app/WebServiceSettings.h"
#include "app/ui/WebServiceForm.h"
#include "app/ui/WebServiceOptionsForm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

class WebServiceOptions : public StoreFixture {
protected:
    void AddService(const QString& caption) {
        TWebServiceSettings s;
        s.ServiceCaption = caption;
        s.WebSource = QStringLiteral("http://h/") + caption;
        TWebServiceList(*store).Save(s);
    }
    QStringList Names() { return TWebServiceList(*store).Names(); }
};

TEST_F(WebServiceOptions, InvalidCaptionsLeaveEveryService) {
    for (const char* c : {"Wolves", "Foxes", "Badgers"}) AddService(QString::fromLatin1(c));
    TFormWebServiceOptions form(*store);
    form.SetCaption(QStringLiteral("Foxes"));
    EXPECT_EQ(form.CaptionEdit()->text(), QStringLiteral("Foxes"));
    EXPECT_FALSE(form.SaveButton()->isEnabled());
    EXPECT_TRUE(form.ApplyButton()->isEnabled());
    // Empty, blanks only, and a name with either kind of slash: none of these may name a service.
    for (const QString& bad : {QString(), QStringLiteral("  "), QStringLiteral("a\\b"), QStringLiteral("a/b")}) {
        SCOPED_TRACE(bad.toStdString());
        form.CaptionEdit()->setText(bad);
        messages->Answers = {true, true};
        // QAbstractButton::click() does nothing on a disabled button, so enabling it by hand makes
        // sure that the handler itself has to turn the caption down.
        form.SaveButton()->setEnabled(true);
        form.SaveButton()->click();
        form.ApplyButton()->setEnabled(true);
        form.ApplyButton()->click();
        form.DeleteButton()->click();
        EXPECT_EQ(Names().size(), 3);
        EXPECT_EQ(form.result(), 0); // not accepted
    }
    // One of three deleted.
    form.SetCaption(QStringLiteral("Foxes"));
    messages->Answers = {true};
    form.DeleteButton()->click();
    EXPECT_EQ(Names().size(), 2);
    EXPECT_FALSE(Names().contains(QStringLiteral("Foxes")));
    EXPECT_TRUE(form.CaptionEdit()->text().isEmpty());
    // After a delete the form is back to a blank service, with only the scheme left as its source.
    EXPECT_EQ(form.SourceEdit()->text(), QStringLiteral("http://"));
    EXPECT_FALSE(form.SaveButton()->isEnabled());
    EXPECT_FALSE(form.ApplyButton()->isEnabled());
}

TEST_F(WebServiceOptions, NewServiceWithProxyPasswordInTheKeyringOnly) {
    AddService(QStringLiteral("Wolves"));
    TFormWebServiceOptions form(*store);
    form.SetCaption(QStringLiteral("Wolves"));
    form.NewButton()->click();
    EXPECT_TRUE(form.SaveButton()->isEnabled());
    EXPECT_FALSE(form.ApplyButton()->isEnabled());
    // Key events add to what the edit already holds. The service is later found as exactly Lynx,
    // so New must not leave Wolves in front of the typed text.
    QTest::keyClicks(form.CaptionEdit(), QStringLiteral("Lynx"));
    form.SourceEdit()->setText(QStringLiteral("http://lynx/desc.xml"));
    EXPECT_FALSE(form.ProxyServer()->isEnabled());
    form.UseProxy()->setChecked(true);
    EXPECT_TRUE(form.ProxyServer()->isEnabled());
    form.ProxyServer()->setText(QStringLiteral("proxy.local"));
    form.Password()->setText(QStringLiteral("pw-123456"));
    form.ApplyButton()->setEnabled(true);
    form.ApplyButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    TWebServiceList list(*store);
    EXPECT_EQ(list.ActiveService(), QStringLiteral("Lynx"));
    // Needed together with the file check below: a password that was dropped altogether would also
    // be absent from the file.
    EXPECT_EQ(list.Read(QStringLiteral("Lynx")).Password, QStringLiteral("pw-123456"));
    QFile ini(FilePath());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ini.readAll().contains("pw-123456"));
    EXPECT_EQ(form.Services()->findText(QStringLiteral("Lynx")) >= 0, true);
}

TEST_F(WebServiceOptions, EditServicesThenRetry) {
    AddService(QStringLiteral("Wolves"));
    TFormWebService window(*store);
    window.OnShowError = [](const QString&) {};
    // Takes the place of a modal run, which would wait for a user, and reports the services dialog
    // as accepted.
    window.ExecDialog = [](QDialog& d) { return int(QDialog::Accepted); };
    messages->Answers = {true};
    window.EditServicesAction()->trigger();
    EXPECT_EQ(window.result(), TFormWebService::RetryResult);
    EXPECT_EQ(messages->Questions.last(), QStringLiteral("Check for web service information now?"));
}

} // namespace
