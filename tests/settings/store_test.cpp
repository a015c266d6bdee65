/*
 * Exercises the settings store through its public calls: what it keeps, what it answers when a
 * value is missing or of another type, and what it reports when a write fails. Tests write through
 * the fixture's store and, where persistence matters, read through a second one from Reopen, so a
 * value held only in memory would not pass. ReadAll looks at the raw bytes where the file's own
 * content counts. Messages accumulate during a test, so some tests clear them before the part
 * whose messages they check.
 */
#include "settings/support/StoreFixture.h"

#include <QDir>
#include <QFile>
#include <limits>

namespace {

// A file that cannot be opened gives an empty array, so comparing with expected bytes also proves
// that the file is there.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class StoreTest : public StoreFixture {};

TEST_F(StoreTest, EveryTypeRoundTripsThroughTheFile) {
    // The text and the names carry characters that could be taken for file syntax: line breaks,
    // equals signs, backslashes, brackets, semicolons and blanks at either end. The name with a
    // percent sign already looks escaped and must not come back as something else.
    const QString awkward = QStringLiteral("  line one\nline=two\\ [x] ;@%\r\tende \u00e9\u2122 ");
    const QStringList names = {QStringLiteral("plain"), QStringLiteral("a/b"), QStringLiteral("x=y"),
                               QStringLiteral(" lead and trail "), QStringLiteral("%41@[;]"), QString()};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // The lowest 32-bit integer, -2147483648, checks that the sign survives. The backslash in
        // the section makes a nested key.
        EXPECT_TRUE(store->WriteInteger(QStringLiteral("Ints\\Nested"), name, std::numeric_limits<qint32>::min()));
        EXPECT_TRUE(store->WriteBool(QStringLiteral("Bools"), name, true));
        EXPECT_TRUE(store->WriteFloat(QStringLiteral("Floats"), name, 3681842.917449669));
        EXPECT_TRUE(store->WriteString(QStringLiteral("Strings"), name, awkward));
    }
    // This is the smallest positive double. Written with too few digits or as a fixed decimal it
    // would come back as 0, which is also the default used below.
    store->WriteFloat(QStringLiteral("Floats"), QStringLiteral("tiny"), 4.9e-324);
    store->WriteFloat(QStringLiteral("Floats"), QStringLiteral("inf"), std::numeric_limits<double>::infinity());
    auto again = Reopen();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // Each default differs from the stored value (7, false, 0.0), so a lost entry cannot pass
        // as a round trip.
        EXPECT_EQ(again->ReadInteger(QStringLiteral("Ints\\Nested"), name, 7), std::numeric_limits<qint32>::min());
        EXPECT_TRUE(again->ReadBool(QStringLiteral("Bools"), name, false));
        EXPECT_EQ(again->ReadFloat(QStringLiteral("Floats"), name, 0.0), 3681842.917449669);
        EXPECT_EQ(again->ReadString(QStringLiteral("Strings"), name, QString()), awkward);
    }
    EXPECT_EQ(again->ReadFloat(QStringLiteral("Floats"), QStringLiteral("tiny"), 0.0), 4.9e-324);
    EXPECT_EQ(again->ReadFloat(QStringLiteral("Floats"), QStringLiteral("inf"), 0.0),
              std::numeric_limits<double>::infinity());
    EXPECT_TRUE(messages->Messages.isEmpty()) << messages->Messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(StoreTest, SectionAndValueNamesIgnoreCase) {
    store->WriteInteger(QStringLiteral("Ostrel"), QStringLiteral("AreaUnits"), 1);
    // The second write differs only in case and must replace the first: the value becomes 2 and
    // the file holds one dword entry, not two.
    store->WriteInteger(QStringLiteral("OSTREL"), QStringLiteral("areaunits"), 2);
    auto again = Reopen();
    EXPECT_EQ(again->ReadInteger(QStringLiteral("ostrel"), QStringLiteral("AREAUNITS"), 0), 2);
    EXPECT_EQ(ReadAll(FilePath()).count("dword:"), 1);
    EXPECT_TRUE(again->KeyExists(QStringLiteral("\\SOFTWARE\\Ostrel\\ostrel")));
}

TEST_F(StoreTest, TypedReadsFollowTheStoredType) {
    const QString s = QStringLiteral("Sec");
    store->WriteString(s, QStringLiteral("IntAsText"), QStringLiteral("42"));
    store->WriteString(s, QStringLiteral("BoolAsText"), QStringLiteral("1"));
    store->WriteInteger(s, QStringLiteral("Int"), 5);
    store->WriteBool(s, QStringLiteral("Bool"), true);
    // Drops whatever the setup reported, so the checks below count messages from the reads alone.
    messages->Clear();

    // Missing section, missing value: the default, silently.
    EXPECT_EQ(store->ReadInteger(QStringLiteral("Nowhere"), QStringLiteral("X"), 9), 9);
    EXPECT_EQ(store->ReadString(s, QStringLiteral("Missing"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(store->ReadFloat(s, QStringLiteral("Missing"), 1.5), 1.5);
    // An integer stored as text: ReadInteger gives the default silently, ReadString the text.
    EXPECT_EQ(store->ReadInteger(s, QStringLiteral("IntAsText"), -1), -1);
    EXPECT_EQ(store->ReadString(s, QStringLiteral("IntAsText"), QString()), QStringLiteral("42"));
    // A float read from a value of another type: the default, silently.
    EXPECT_EQ(store->ReadFloat(s, QStringLiteral("Int"), 2.5), 2.5);
    // Booleans and integers share their stored type.
    EXPECT_EQ(store->ReadInteger(s, QStringLiteral("Bool"), 0), 1);
    // The stored 5 reads as true, so a Boolean read does not insist on 1.
    EXPECT_TRUE(store->ReadBool(s, QStringLiteral("Int"), false));
    EXPECT_TRUE(messages->Messages.isEmpty());

    // A Boolean stored as text, a string stored as an integer: the read message and the default.
    EXPECT_FALSE(store->ReadBool(s, QStringLiteral("BoolAsText"), false));
    EXPECT_EQ(store->ReadString(s, QStringLiteral("Int"), QStringLiteral("d")), QStringLiteral("d"));
    // Two reads, one message each. The assertion stops the test before an index into a shorter
    // list.
    ASSERT_EQ(messages->Messages.size(), 2);
    // The message names the section, not the value that was asked for.
    EXPECT_EQ(messages->Messages.at(0), QStringLiteral("Could not open changes to Sec.  Ask your administrator to "
                                                       "adjust your user rights to allow using this registry value."));

    EXPECT_TRUE(store->IsIntegerValue(s, QStringLiteral("Int")));
    EXPECT_TRUE(store->IsIntegerValue(s, QStringLiteral("Bool")));
    EXPECT_FALSE(store->IsIntegerValue(s, QStringLiteral("IntAsText")));
    EXPECT_TRUE(store->IsStringValue(s, QStringLiteral("IntAsText")));
    EXPECT_FALSE(store->IsStringValue(s, QStringLiteral("Missing")));
}

TEST_F(StoreTest, KeysFromTheRootAndSubkeys) {
    store->WriteString(QStringLiteral("Services\\One"), QStringLiteral("Url"), QStringLiteral("u1"));
    store->WriteString(QStringLiteral("Services\\Two\\Deep"), QStringLiteral("Url"), QStringLiteral("u2"));
    store->WriteString(QStringLiteral("Services"), QStringLiteral("Count"), QStringLiteral("2"));
    EXPECT_EQ(store->BaseKey(), QStringLiteral("\\Software\\ostrel\\"));
    // Nothing was written directly into Two, only into Two\Deep, so a key that merely leads to
    // another one counts as existing.
    EXPECT_TRUE(store->KeyExists(QStringLiteral("\\Software\\ostrel\\Services\\Two")));
    // Serv is only the beginning of the name Services; keys have to match by whole path parts.
    EXPECT_FALSE(store->KeyExists(QStringLiteral("\\Software\\ostrel\\Serv")));
    EXPECT_TRUE(store->KeyValueExists(QStringLiteral("\\Software\\ostrel\\Services\\One\\url")));
    // One is a key here, not a value, and the two kinds of lookup are kept apart.
    EXPECT_FALSE(store->KeyValueExists(QStringLiteral("\\Software\\ostrel\\Services\\One")));
    // The list starts with a stale entry to show that SubkeyNames replaces the content. When the
    // key is absent it returns false and leaves the list empty.
    QStringList names{QStringLiteral("stale")};
    EXPECT_TRUE(store->SubkeyNames(QStringLiteral("Services"), names));
    // Only direct subkeys are listed: neither Deep, one level further down, nor the value Count
    // appears.
    EXPECT_EQ(names, (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
    EXPECT_FALSE(store->SubkeyNames(QStringLiteral("Absent"), names));
    EXPECT_TRUE(names.isEmpty());
    // Takes the full path from the root instead of a section under the base key, and ignores case
    // as well.
    EXPECT_EQ(store->ReadRootString(QStringLiteral("\\software\\OSTREL\\services\\one"), QStringLiteral("URL")),
              QStringLiteral("u1"));
}

TEST_F(StoreTest, DeletingAValueKeepsAKeyOfTheSameName) {
    store->WriteInteger(QStringLiteral("Sec"), QStringLiteral("Item"), 1);
    store->WriteInteger(QStringLiteral("Sec\\Item"), QStringLiteral("Inner"), 2);
    // The value Item and the key Sec\Item share the same path text. Deleting the value must leave
    // the key and its Inner value alone, in the file too.
    EXPECT_TRUE(store->DeleteValue(QStringLiteral("Sec"), QStringLiteral("Item")));
    auto again = Reopen();
    EXPECT_FALSE(again->IsIntegerValue(QStringLiteral("Sec"), QStringLiteral("Item")));
    EXPECT_EQ(again->ReadInteger(QStringLiteral("Sec\\Item"), QStringLiteral("Inner"), 0), 2);
}

TEST_F(StoreTest, AFailedWriteIsReportedWithItsSection) {
    // The settings file cannot be written when a folder stands in its place.
    ASSERT_TRUE(QDir().mkpath(FilePath()));
    EXPECT_FALSE(store->WriteInteger(QStringLiteral("Graphics"), QStringLiteral("X"), 1));
    EXPECT_FALSE(store->WriteFloat(QStringLiteral("Floats"), QStringLiteral("X"), 1.0));
    {
        // Within a batch a section is reported once, however many of its writes fail: the two
        // Canvas writes give one message, so five failed writes in this test give four messages,
        // in the order the sections were first written. The inner block ends the batch before the
        // messages are compared.
        TSettingsBatch batch(*store);
        store->WriteBool(QStringLiteral("Canvas"), QStringLiteral("A"), true);
        store->WriteBool(QStringLiteral("Canvas"), QStringLiteral("B"), true);
        store->WriteString(QStringLiteral("Ostrel"), QStringLiteral("C"), QStringLiteral("c"));
    }
    EXPECT_EQ(messages->Messages,
              (QStringList{TRYNRegIniFile::WriteErrorText(QStringLiteral("Graphics")),
                           TRYNRegIniFile::WriteErrorText(QStringLiteral("Floats")),
                           TRYNRegIniFile::WriteErrorText(QStringLiteral("Canvas")),
                           TRYNRegIniFile::WriteErrorText(QStringLiteral("Ostrel"))}));
}

TEST_F(StoreTest, AnUnreadableFileIsNeverOverwritten) {
    // The second line is a valid setting; one bad line is enough to make the whole file count as
    // unreadable.
    const QByteArray garbage = "[Software\\ostrel\\Ostrel]\nAreaUnits=dword:1\nthis line is not a setting\n";
    {
        QFile f(FilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    // The store was created before this file was written, so the answer has to come from the file
    // as it is now.
    EXPECT_TRUE(store->HasFormatError());
    EXPECT_FALSE(store->WriteInteger(QStringLiteral("Ostrel"), QStringLiteral("AreaUnits"), 2));
    EXPECT_EQ(ReadAll(FilePath()), garbage);
    EXPECT_EQ(messages->Messages, QStringList{TRYNRegIniFile::WriteErrorText(QStringLiteral("Ostrel"))});
    // Moving the file aside keeps its bytes under the .broken name and lets the same store write
    // again, without being recreated.
    EXPECT_TRUE(store->MoveBrokenFileAside());
    EXPECT_EQ(ReadAll(FilePath() + QStringLiteral(".broken")), garbage);
    EXPECT_FALSE(store->HasFormatError());
    EXPECT_TRUE(store->WriteInteger(QStringLiteral("Ostrel"), QStringLiteral("AreaUnits"), 2));
    EXPECT_EQ(Reopen()->ReadInteger(QStringLiteral("Ostrel"), QStringLiteral("AreaUnits"), 0), 2);
}

TEST_F(StoreTest, ProtectedTextsNeverReachTheFile) {
    const QString secret = QStringLiteral("s3cr3t-pass");
    // A plain text stored earlier is read unchanged, and protected at the next save.
    store->WriteString(QStringLiteral("Proxy"), QStringLiteral("Password"), secret);
    EXPECT_EQ(store->ReadProtectedString(QStringLiteral("Proxy"), QStringLiteral("Password"), QString()), secret);
    EXPECT_TRUE(store->WriteProtectedString(QStringLiteral("Proxy"), QStringLiteral("Password"), secret));
    EXPECT_FALSE(ReadAll(FilePath()).contains(secret.toUtf8()));
    // The text now lives in the keyring, as a single entry.
    EXPECT_EQ(keyring->Secrets.size(), 1u);
    // The test keyring compares its keys exactly, so finding the secret under lower-case names
    // depends on the store.
    EXPECT_EQ(store->ReadProtectedString(QStringLiteral("proxy"), QStringLiteral("password"), QString()), secret);
    // A plain read of a protected value does not give the secret away.
    EXPECT_NE(store->ReadString(QStringLiteral("Proxy"), QStringLiteral("Password"), QString()), secret);
    messages->Clear();

    // Without a keyring nothing is kept, earlier clear text is removed, the user is told once.
    keyring->Available = false;
    // Puts clear text in the file first, so the check on the raw bytes below proves its removal
    // and not just that nothing was added.
    store->WriteString(QStringLiteral("Other"), QStringLiteral("Password"), secret);
    EXPECT_FALSE(store->WriteProtectedString(QStringLiteral("Other"), QStringLiteral("Password"), secret));
    EXPECT_FALSE(store->WriteProtectedString(QStringLiteral("Third"), QStringLiteral("Password"), secret));
    EXPECT_FALSE(ReadAll(FilePath()).contains(secret.toUtf8()));
    // The default comes back because neither the file nor the keyring can supply the text any
    // more.
    EXPECT_EQ(store->ReadProtectedString(QStringLiteral("Other"), QStringLiteral("Password"), QStringLiteral("d")),
              QStringLiteral("d"));
    // Two writes were refused, for Other and Third, yet only one message may appear, and as
    // information.
    ASSERT_EQ(messages->Messages.size(), 1);
    EXPECT_EQ(messages->Kinds.at(0), TMessageKind::mkInformation);
}

TEST_F(StoreTest, TheProgramStoreIsThereUnlessRemoved) {
    EXPECT_TRUE(ProgramIniFileExists());
    EXPECT_EQ(&ProgramIniFile(), store);
    // The swap hands back the installed store. Holding it in kept keeps the fixture's raw pointer
    // valid, and it is put back before TearDown runs.
    auto kept = SetProgramIniFile(nullptr);
    EXPECT_FALSE(ProgramIniFileExists());
    SetProgramIniFile(std::move(kept));
    EXPECT_TRUE(ProgramIniFileExists());
}

} // namespace
