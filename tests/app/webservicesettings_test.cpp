/*
 * Tests the list of web services that is kept in the settings store. Services are saved, read
 * back, turned into request settings and deleted, and the raw settings file and the fake keyring
 * are searched to see where each value ended up. A second test writes the older single-service
 * layout by hand and converts it.
 */
#include "settings/support/StoreFixture.h"

#include "app/WebServiceSettings.h"

#include <QFile>
#include <QSet>

namespace {

class WebServiceList : public StoreFixture {
protected:
    TWebServiceSettings Service(const QString& caption, const QString& address) {
        TWebServiceSettings s;
        s.ServiceCaption = caption;
        s.WebSource = address;
        return s;
    }
    QByteArray IniText() {
        QFile f(FilePath());
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be
        // used in a function that returns one. After a failed open the text is empty and checks
        // for absent text would pass, but the test has already failed here.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
};

TEST_F(WebServiceList, SaveDeleteAndActiveService) {
    TWebServiceList list(*store);
    TWebServiceSettings a = Service(QStringLiteral("Wolves"), QStringLiteral("http://a/desc.xml"));
    a.UseProxy = true;
    a.ProxyServer = QStringLiteral("proxy.local");
    a.ProxyPort = QStringLiteral("3128");
    a.UserName = QStringLiteral("field");
    a.Password = QStringLiteral("s3cret-pw");
    a.Timeout = 30;
    ASSERT_TRUE(list.Save(a));
    // Has no proxy, so it can show below that the proxy of Wolves does not leak into another
    // service.
    ASSERT_TRUE(list.Save(Service(QStringLiteral("Foxes"), QStringLiteral("http://b/desc.xml"))));
    ASSERT_TRUE(list.Save(Service(QStringLiteral("Badgers"), QStringLiteral("http://c/desc.xml"))));
    EXPECT_EQ(list.Names().size(), 3);
    EXPECT_EQ(list.ActiveService(), QStringLiteral("Badgers")); // the last saved is the active one

    // Invalid captions change nothing.
    for (const QString& bad : {QString(), QStringLiteral("   "), QStringLiteral("a\\b"), QStringLiteral("a/b")}) {
        SCOPED_TRACE(bad.toStdString());
        // Save() and Delete() report a refused caption through their result. The size check then
        // shows that the three services are still there.
        EXPECT_FALSE(list.Save(Service(bad, QStringLiteral("http://x/"))));
        EXPECT_FALSE(list.Delete(bad));
        EXPECT_EQ(list.Names().size(), 3);
    }

    // The password is in the keyring only.
    EXPECT_FALSE(IniText().contains("s3cret-pw"));
    EXPECT_EQ(list.Read(QStringLiteral("Wolves")).Password, QStringLiteral("s3cret-pw"));
    bool inKeyring = false;
    // Looks through the values alone, so the test does not depend on how the keyring entries are
    // named.
    for (const auto& [key, value] : keyring->Secrets) inKeyring |= value == QStringLiteral("s3cret-pw");
    EXPECT_TRUE(inKeyring);

    // The request settings come from the service's own sections.
    const TWebRequestRecord r = list.Connection(QStringLiteral("Wolves"));
    EXPECT_EQ(r.ProxyHost, QStringLiteral("proxy.local"));
    EXPECT_EQ(r.ProxyPort, QStringLiteral("3128"));
    EXPECT_EQ(r.ProxyUser, QStringLiteral("field"));
    EXPECT_EQ(r.ProxyPassword, QStringLiteral("s3cret-pw"));
    // The timeout is stored in seconds and handed to the request in milliseconds: 30 * 1000 =
    // 30000.
    EXPECT_EQ(r.TimeoutMs, 30000);
    EXPECT_TRUE(list.Connection(QStringLiteral("Foxes")).ProxyHost.isEmpty());

    ASSERT_TRUE(list.Delete(QStringLiteral("Foxes")));
    // A new list object on the same store, so the names cannot come from anything the first one
    // remembers.
    TWebServiceList reopened(*store);
    const QStringList left = reopened.Names();
    // Compared as sets because the order of the names is not part of what is tested.
    EXPECT_EQ(QSet<QString>(left.begin(), left.end()),
              (QSet<QString>{QStringLiteral("Wolves"), QStringLiteral("Badgers")}));
    EXPECT_EQ(reopened.Read(QStringLiteral("Wolves")).WebSource, QStringLiteral("http://a/desc.xml"));
    EXPECT_TRUE(messages->Messages.isEmpty()) << messages->Messages.join('\n').toStdString();
}

TEST_F(WebServiceList, OldLayoutIsConvertedOnce) {
    store->WriteString(QStringLiteral("TabSheetWebServiceSource"), QStringLiteral("WebSource"),
                       QStringLiteral("http://old/desc.xml"));
    store->WriteString(QStringLiteral("TabSheetWebServiceSource"), QStringLiteral("TargetPort"), QStringLiteral("8080"));
    store->WriteFloat(QStringLiteral("TabSheetWebServiceSource"), QStringLiteral("Timeout"), 60);
    TWebServiceList list(*store);
    ASSERT_TRUE(list.ConvertOldLayout());
    // The second call finds nothing left to convert and returns false, so it can be repeated
    // without adding another service.
    EXPECT_FALSE(list.ConvertOldLayout());
    EXPECT_EQ(list.Names(), QStringList{QStringLiteral("My Web Service")});
    EXPECT_EQ(list.ActiveService(), QStringLiteral("My Web Service"));
    const TWebServiceSettings s = list.Read(QStringLiteral("My Web Service"));
    EXPECT_EQ(s.WebSource, QStringLiteral("http://old/desc.xml"));
    EXPECT_EQ(s.TargetPort, QStringLiteral("8080"));
    EXPECT_EQ(s.Timeout, 60);
    const QByteArray ini = IniText();
    EXPECT_FALSE(ini.contains("_temp"));
    // Exactly one copy of the address means the value was moved to the new section and the old one
    // removed.
    EXPECT_EQ(ini.count("old/desc.xml"), 1);
}

} // namespace
