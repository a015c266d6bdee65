// The archive writer and the packing of a folder of help pages: what they write
// must read back through the viewer's own archive reader.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "helpviewer/HelpArchive.h"
#include "helpviewer/HelpArchiveWriter.h"
#include "helpviewer/HelpPack.h"
#include "helpviewer/HelpText.h"

namespace {
// The first row of the table naming file (case-insensitive), -1 when none.
int RowOf(const THelpStringList& c, const QString& file) {
    for (int row = 0; row < c.RowCount(); ++row)
        if (c.RowFile(row).compare(file, Qt::CaseInsensitive) == 0) return row;
    return -1;
}

// Creates the folders on the way to name, so dir itself need not exist beforehand. ASSERT_TRUE
// works only in a function returning void, and a failed open ends Put alone: the failure is
// recorded and the calling test runs on.
void Put(const QDir& dir, const QString& name, const QByteArray& bytes) {
    // For images/logo.png this makes the folder images as well, because the path taken is that of
    // the file's parent and not dir.
    dir.mkpath(QFileInfo(dir.filePath(name)).path());
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Title and body go in as they are, without escaping. A caller that wants a special character in a
// title writes the entity or the UTF-8 bytes itself, as the new.htm page below does.
QByteArray Page(const QByteArray& title, const QByteArray& body) {
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>\n";
}

// Packs dir into an archive in dir and opens it with the viewer's reader.
bool PackAndOpen(const QTemporaryDir& dir, THelpArchive& archive, QStringList& errors) {
    // Messages of the packing and of the writing end up in errors. When opening fails, the result
    // is false but nothing is added to errors.
    THelpArchiveWriter writer;
    if (!helppack::PackFolder(dir.filePath("help"), writer, errors)) return false;
    QString error;
    // The archive is written beside the help folder and not into it, so it cannot become input of
    // the packing.
    if (!writer.WriteFile(dir.filePath("out.rhf"), true, &error)) {
        errors << error;
        return false;
    }
    return archive.OpenArchive(dir.filePath("out.rhf"), &error);
}

// The four rows stand for a page, a heading without a page, a title holding separators, and a
// binary entry outside the tree. One writer writes both the compressed and the stored form, so
// WriteFile has to leave its entries in place.
TEST(ArchiveWriter, ReadsBackThroughTheViewersReader) {
    THelpArchiveWriter writer;
    writer.AddEntry(0, "Welcome", "welcome.htm", "<html>hello</html>");
    writer.AddHeading(0, "Analyses");
    writer.AddEntry(1, "Tab\tand\nline", "mcp.htm", QByteArray(5000, 'x'));
    // The explicit length of 7 keeps the zero byte and the two bytes after it. Built from the
    // literal alone, the array would end before the zero, at four bytes.
    writer.AddEntry(-1, "-", "logo.png", QByteArray("\x89PNG\0\1\2", 7));
    for (const bool compress : {true, false}) {
        SCOPED_TRACE(compress);
        QTemporaryDir dir;
        const QString path = dir.filePath("a.rhf");
        QString error;
        ASSERT_TRUE(writer.WriteFile(path, compress, &error)) << error.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The first byte of the file tells the reader which form follows: 1 for compressed, 0 for
        // stored.
        EXPECT_EQ(file.read(1).at(0), compress ? 1 : 0);
        file.close();

        THelpArchive archive;
        ASSERT_TRUE(archive.OpenArchive(path, &error)) << error.toStdString();
        const THelpStringList& c = archive.Contents();
        ASSERT_EQ(c.RowCount(), 4);
        EXPECT_EQ(archive.HomePage(), "welcome.htm");
        EXPECT_EQ(c.RowLevel(1), 0);
        // A heading is kept as a row whose file is "-".
        EXPECT_EQ(c.RowFile(1), "-");
        EXPECT_EQ(c.RowLevel(2), 1);
        EXPECT_EQ(c.RowTitle(2), "Tab and line");  // separators and line ends never reach the table
        EXPECT_EQ(c.RowLevel(3), -1);
        EXPECT_EQ(archive.ReadEntry("welcome.htm"), "<html>hello</html>");
        // The entry was added as mcp.htm, so this also checks that entries are found whatever the
        // case of the name.
        EXPECT_EQ(archive.ReadEntry("MCP.HTM"), QByteArray(5000, 'x'));
        EXPECT_EQ(archive.ReadEntry("logo.png"), QByteArray("\x89PNG\0\1\2", 7));
    }
}

// A writer without entries must refuse to write. The old file has to keep its bytes, so the
// refusal must come before the target is truncated or replaced.
TEST(ArchiveWriter, FailureLeavesTheOldArchive) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.rhf");
    Put(QDir(dir.path()), "a.rhf", "old");
    THelpArchiveWriter empty;
    QString error;
    EXPECT_FALSE(empty.WriteFile(path, true, &error));
    EXPECT_FALSE(error.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.rhf"});  // no temporary file left
}

TEST(HelpContents, Lines) {
    std::vector<helppack::TContentsLine> lines;
    QStringList errors;
    // The text mixes both kinds of line ends and leaves the last line without one. The comment and
    // the empty line give no entry, so eight lines of text become six entries.
    ASSERT_TRUE(helppack::ParseContents("# comment\r\nWelcome = index.htm\n\nHome range\n  Kernel = kernel.htm\n"
                                        "    Width = a = b.htm\n  MCP = mcp.htm\nEnd = end.htm",
                                        lines, errors))
        << errors.join('\n').toStdString();
    ASSERT_EQ(lines.size(), 6u);
    // Two blanks make one level: the four before Width give level 2. The way back up needs no line
    // of its own, as End shows by following at level 0.
    const int levels[] = {0, 0, 1, 2, 1, 0};
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].Level, levels[i]) << i;
    // A line without " = " is a heading, and its file becomes "-" as in the archive's table.
    EXPECT_EQ(lines[1].File, "-");
    EXPECT_EQ(lines[1].Title, "Home range");
    EXPECT_EQ(lines[3].Title, "Width = a");  // the last " = " separates the file
    EXPECT_EQ(lines[3].File, "b.htm");
    // Counting starts at 1 and takes in the comment and the empty line, so that a message points
    // at the right line in an editor.
    EXPECT_EQ(lines[3].LineNumber, 6);
}

// The first entry has to be at level 0, and a later one may be at most one level deeper than the
// entry before it. Four blanks after level 0 ask for level 2 and are refused.
TEST(HelpContents, Errors) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"  Indented first = a.htm", "line 1: level 1 follows level none"},
        {"A = a.htm\n    Too deep = b.htm", "line 2: level 2 follows level 0"},
        {"A = a.htm\n   Odd = b.htm", "line 2: indentation of 3 blanks"},
        {"A = a.htm\n\tTab = b.htm", "line 2: indent with blanks"},
        {"A = a.htm\nB = two words.htm", "line 2: \"two words.htm\" is not a file name"},
        {"A = a.htm\n - = b.htm", "line 2:"},
    };
    for (const auto& c : cases) {
        std::vector<helppack::TContentsLine> lines;
        QStringList errors;
        EXPECT_FALSE(helppack::ParseContents(c.text, lines, errors)) << c.text;
        ASSERT_EQ(errors.size(), 1) << c.text;
        // The start of the message is compared, so a case can leave out the rest. The last case,
        // with a single blank of indentation, fixes just the line number.
        EXPECT_TRUE(errors[0].startsWith(c.error)) << errors[0].toStdString();
    }
}

TEST(HelpPack, ListedAndUnlistedPagesPicturesAndTheIndex) {
    QTemporaryDir dir;
    const QDir help(dir.filePath("help"));
    Put(help, "contents.txt", "Welcome = index.htm\nAnalyses\n  Kernel home range = kernel.htm\n");
    Put(help, "README.md", "not packed");
    Put(help, "index.htm", Page("Welcome", "<img src=\"images/logo.png\">"));
    // The page's own title differs from the one in contents.txt, which lets the check below tell
    // which of the two was taken.
    Put(help, "kernel.htm", Page("Kernel page", "kernel"));
    // Not in the contents yet: packed outside the tree under its own title.
    Put(help, "new.htm", Page("New &amp; &#252;nlisted", "Na\xC3\xA7\xC3\xA3o \xE2\x82\xAC \xE2\x89\xA4 \xF0\x9F\x90\xBE"));
    Put(help, "images/logo.png", QByteArray("\x89PNG", 4));

    THelpArchive archive;
    QStringList errors;
    ASSERT_TRUE(PackAndOpen(dir, archive, errors)) << errors.join('\n').toStdString();
    const THelpStringList& c = archive.Contents();
    EXPECT_EQ(archive.HomePage(), "index.htm");
    EXPECT_EQ(c.RowLevel(RowOf(c, "kernel.htm")), 1);
    EXPECT_EQ(c.TitleOfFile("kernel.htm"), "Kernel home range");  // the contents' title wins
    EXPECT_EQ(c.RowLevel(RowOf(c, "new.htm")), -1);
    // The title is stored decoded: &amp; has become & and &#252; the letter it stands for.
    EXPECT_EQ(c.FileOfTitle(QString::fromUtf8("New & \xC3\xBCnlisted")), "new.htm");
    EXPECT_EQ(c.TitleOfFile("images/logo.png"), "-");
    EXPECT_FALSE(c.HasFile("README.md"));
    EXPECT_FALSE(c.HasFile("contents.txt"));
    EXPECT_EQ(archive.ReadEntry("images/logo.png"), QByteArray("\x89PNG", 4));
    // UTF-8 text in the archive's code page; what it cannot hold as references.
    const QByteArray page = archive.ReadEntry("new.htm");
    // The accented letters and the euro sign have a place in the code page and become one byte
    // each. U+2264 has none and is written as &#8804;. The last character, four bytes in UTF-8 and
    // two units in a QString, must give the single reference &#128062; and not one per unit.
    EXPECT_TRUE(page.contains("Na\xE7\xE3o \x80 &#8804; &#128062;")) << page.toStdString();
    EXPECT_EQ(helptext::FromAnsi(page).contains(QString::fromUtf8("Na\xC3\xA7\xC3\xA3o \xE2\x82\xAC")), true);

    // The index lists every page title, each resolving to its page.
    const QString index = helptext::FromAnsi(archive.ReadEntry("rynindex"));
    QStringList links;
    static const QRegularExpression href("href=\"([^\"]*)\"");
    // The links hold titles, not file names. Ampersands are escaped inside the attribute, so they
    // are turned back before the comparison.
    for (auto it = href.globalMatch(index); it.hasNext();) links << it.next().captured(1).replace("&amp;", "&");
    // The order is that of the titles, not of contents.txt, where Welcome comes first. The heading
    // Analyses has no page and is left out, and so is the picture, whose title is "-".
    EXPECT_EQ(links, QStringList({"Kernel home range", QString::fromUtf8("New & \xC3\xBCnlisted"), "Welcome"}));
    EXPECT_EQ(c.TitleOfFile("rynindex"), "-");
}

TEST(HelpPack, FolderErrorsNameTheFileOrLine) {
    const struct {
        const char* contents;
        const char* file;
        const char* body;
        const char* error;
    } cases[] = {
        {"Welcome = index.htm\nGone = gone.htm\n", nullptr, nullptr, "contents.txt, line 2: no file gone.htm"},
        {"Welcome = index.htm\n", "other.htm", "<title>welcome</title>", "the title \"welcome\" is used by both"},
        {"Welcome = index.htm\n", "untitled.htm", "<p>no title</p>", "untitled.htm: the page has no <title>"},
        {"Welcome = index.htm\n", "bad.htm", "\xFF\xFE<title>x</title>", "bad.htm: not UTF-8 text"},
        {"Welcome = index.htm\nCover 50% = q.htm\n", "q.htm", "<title>q</title>", "the title \"Cover 50%\" cannot be a link"},
        {"Welcome = index.htm\nKernel: width = q.htm\n", "q.htm", "<title>q</title>", "the title \"Kernel: width\" cannot be a link"},
        {nullptr, nullptr, nullptr, "contents.txt: "},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QDir help(dir.filePath("help"));
        // Every case starts with this page titled Welcome. The second case relies on it: "welcome"
        // in other.htm clashes although the case of its first letter differs.
        Put(help, "index.htm", Page("Welcome", ""));
        // A null contents leaves contents.txt out altogether, which is what the last case tests.
        if (c.contents) Put(help, "contents.txt", c.contents);
        if (c.file) Put(help, c.file, c.body);
        THelpArchive archive;
        QStringList errors;
        EXPECT_FALSE(PackAndOpen(dir, archive, errors)) << c.error;
        // filter keeps the messages that contain the expected text. Exactly one must match, but
        // messages about other problems may stand beside it.
        EXPECT_TRUE(errors.filter(QString::fromUtf8(c.error)).size() == 1) << c.error << "\n" << errors.join('\n').toStdString();
    }
}
}  // namespace
