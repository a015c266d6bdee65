// Damaged workbooks are refused with a clear message before the reader library
// reads them (it trusts their lengths and reads past its own buffers).
#include "data/XLSCheck.h"
#include "data/XLSFormat.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray Record(int type, const QByteArray& body) {
    QByteArray r;
    r.append(char(type & 0xFF)).append(char(type >> 8)).append(char(body.size() & 0xFF)).append(char(body.size() >> 8));
    return r + body;
}

QByteArray Bof() { return Record(0x0809, QByteArray("\x00\x06\x05\x00\xbb\x0d\xcc\x07\x00\x00\x00\x00\x06\x00\x00\x00", 16)); }
QByteArray Eof() { return Record(0x000A, QByteArray()); }
// A sheet record naming "Sheet1" with the given character count.
QByteArray Sheet(int cch) { return Record(0x0085, QByteArray("\x00\x00\x00\x00\x00\x00", 6) + char(cch) + '\0' + "Sheet1"); }
// A shared string table of one string of cch 8-bit characters whose text is the given bytes.
QByteArray Sst(int cch, const QByteArray& text) {
    return Record(0x00FC, QByteArray("\x01\x00\x00\x00\x01\x00\x00\x00", 8) + char(cch & 0xFF) + char(cch >> 8) + '\0' + text);
}

} // namespace

TEST(WorkbookCheck, DamagedStructuresAreRefusedSoundOnesPass) {
    // A workbook of our own writer passes.
    TXLSWrite writer;
    writer.Open();
    writer.WriteString(0, 0, QStringLiteral("Site"));
    for (int r = 1; r < 400; ++r) writer.WriteString(0, r, QStringLiteral("a longer text to fill the string table %1").arg(r));
    EXPECT_EQ(CheckWorkbookStructure(writer.Build()), QString());

    struct Case {
        const char* what;
        QByteArray file;
        bool sound;
    } cases[] = {
        {"sheet name fits", CompoundDocument(Bof() + Sheet(6) + Eof()), true},
        {"sheet name longer than its record", CompoundDocument(Bof() + Sheet(200) + Eof()), false},
        {"shared string fits", CompoundDocument(Bof() + Sheet(6) + Sst(4, "abcd") + Eof()), true},
        {"shared string longer than its records", CompoundDocument(Bof() + Sheet(6) + Sst(4000, "abcd") + Eof()), false},
        {"text cell longer than its record",
         CompoundDocument(Bof() + Sheet(6) + Record(0x0204, QByteArray("\x00\x00\x00\x00\x0f\x00\xff\x00\x00", 9) + "ab") + Eof()), false},
        {"not a compound document", QByteArray(1024, 'x'), false},
        {"directory starting at no sector", [] {
             QByteArray f = CompoundDocument(Bof() + Sheet(6) + Eof());
             f.replace(0x30, 4, QByteArray(4, '\xff'));
             return f;
         }(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckWorkbookStructure(c.file).isEmpty(), c.sound) << c.what << ": " << CheckWorkbookStructure(c.file).toStdString();
}

TEST(WorkbookCheck, ReaderRefusesADamagedDirectoryWithAMessage) {
    // A fuzzed workbook whose directory entry claims a 65,535-byte name: the
    // library converted it through a stack buffer far too small.
    const QString path = QStringLiteral(OSTREL_TEST_DATA "/formats/xls/damaged_directory.xls");
    TXLSRead reader;
    int cells = 0;
    reader.OnStringCell = [&](int, int, const QString&) { ++cells; };
    EXPECT_FALSE(reader.Read(path));
    EXPECT_EQ(cells, 0);
    EXPECT_EQ(reader.Error(), QStringLiteral("The workbook \"%1\" cannot be read: it is damaged (a directory entry has an unknown type).").arg(path));
    QStringList names;
    EXPECT_FALSE(reader.ReadHeaderNames(path, names));
    // A truncated workbook says so too.
    QTemporaryDir dir;
    QFile in(QStringLiteral(OSTREL_TEST_DATA "/formats/xls/sheet.xls"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QFile cut(dir.filePath(QStringLiteral("cut.xls")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(in.readAll().left(3000));
    cut.close();
    EXPECT_FALSE(reader.Read(cut.fileName()));
    EXPECT_TRUE(reader.Error().contains(QStringLiteral("cannot be read"))) << reader.Error().toStdString();
}
