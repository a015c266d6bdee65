// Workspace lines and files: writing, reading old and new forms, and applying
// an entry to a layer.
#include "data/WorkspaceFormat.h"
#include "model/GISShapeList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// What a parsed line should give. In all numeric members, not just the last, -1 means that the
// item is missing. Colours are 64 bits wide so that 0xFF000005 stays positive and cannot be
// confused with -1. An empty caption does not tell a missing item from an empty one.
struct Expect {
    QString file, caption;
    int show, penStyle;
    qint64 penColor;
    int brushStyle;
    qint64 brushColor;
    int mark; // -1: the item is missing
};
} // namespace

TEST(WorkspaceLine, ParsesOldAndNewForms) {
    // The cases fix where an item ends. The comma in "a, b.shp" belongs to the path, while the one
    // before "Caption=" ends it; a caption "x=y" is split at the first '=' only. A negative colour
    // is the signed form of the same 32 bits: -16777211 + 4294967296 = 4278190085, which is
    // 0xFF000005.
    struct Case {
        const char* name;
        QString line;
        Expect e;
    } cases[] = {
        {"the written line", "File=C:\\data\\a.shp,PenStyle=0,PenColor=255,BrushStyle=0,BrushColor=16777215,Mark=0",
         {"C:\\data\\a.shp", "", -1, 0, 255, 0, 16777215, 0}},
        {"comma and blank in the path",
         "File=C:\\my data\\a, b.shp,Caption=Nest sites,Show=0,PenStyle=2,PenColor=-16777211,BrushStyle=1,"
         "BrushColor=0,Mark=3",
         {"C:\\my data\\a, b.shp", "Nest sites", 0, 2, 0xFF000005, 1, 0, 3}},
        {"blank-separated line with blanks in the path", "File=/srv/my data/a.shp Show=1 Mark=4",
         {"/srv/my data/a.shp", "", 1, -1, -1, -1, -1, 4}},
        {"caption holding '='", "File=a.shp,Caption=x=y",
         {"a.shp", "x=y", -1, -1, -1, -1, -1, -1}},
        {"tab line split at tabs only", "File=a, b.shp\tCaption=Sites, north\tShow=1",
         {"a, b.shp", "Sites, north", 1, -1, -1, -1, -1, -1}},
        {"names in any case, blanks around", "  file = a.shp ; SHOW=1 ; mark=2 ",
         {"a.shp", "", 1, -1, -1, -1, -1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new entry for each case; items left over from the line before would make a missing one
        // look present.
        TWorkspaceEntry e;
        QString error;
        ASSERT_EQ(ParseWorkspaceLine(c.line, e, error), TWorkspaceLineResult::Entry) << error.toStdString();
        EXPECT_EQ(e.File, c.e.file);
        EXPECT_EQ(e.Caption, c.e.caption);
        // Takes any of the optional items. The ASSERT keeps an empty optional from being
        // dereferenced, and it leaves just the lambda, so the items after it are still checked.
        auto check = [](auto opt, qint64 want, const char* what) {
            if (want == -1)
                EXPECT_FALSE(opt.has_value()) << what;
            else {
                ASSERT_TRUE(opt.has_value()) << what;
                EXPECT_EQ(qint64(*opt), want) << what;
            }
        };
        check(e.Show, c.e.show, "Show");
        check(e.PenStyle, c.e.penStyle, "PenStyle");
        check(e.PenColor, c.e.penColor, "PenColor");
        check(e.BrushStyle, c.e.brushStyle, "BrushStyle");
        check(e.BrushColor, c.e.brushColor, "BrushColor");
        check(e.Mark, c.e.mark, "Mark");
    }
    TWorkspaceEntry e;
    QString error;
    // A blank line has a result of its own, so a reader can pass over it without reporting an
    // error.
    EXPECT_EQ(ParseWorkspaceLine(QStringLiteral("   "), e, error), TWorkspaceLineResult::Empty);
    // One unreadable value spoils the whole line, although its File item is good, and the error
    // names the item.
    EXPECT_EQ(ParseWorkspaceLine(QStringLiteral("File=a.shp,PenColor=red"), e, error), TWorkspaceLineResult::Bad);
    EXPECT_TRUE(error.contains(QStringLiteral("\"PenColor\""))) << error.toStdString();
}

TEST(WorkspaceLine, RoundTripsAndRefusesTabsAndBreaks) {
    const TWorkspaceEntry entries[] = {
        {"/data/a.shp", "Nest sites", 0, true, 0, 255, 0, 16777215, 0},
        {"/data/with, comma.shp", "Caption, with comma", 0, false, 3, 0xFF000005u, 6, 0x00123456u, 7},
        {"/data/plain.shp", "", 0, true, 1, 0, 1, 0, 2},
    };
    for (const TWorkspaceEntry& in : entries) {
        QString error;
        // An empty string signals refusal, with the reason in error.
        const QString line = WorkspaceLine(in, &error);
        ASSERT_FALSE(line.isEmpty()) << error.toStdString();
        // Tabs separate the items when the path contains a comma, because a tab line is split at
        // tabs only and commas then survive. In this table that is the second entry.
        EXPECT_EQ(line.contains(QLatin1Char('\t')), in.File.contains(QLatin1Char(',')));
        // Eight items are written, each with one '='. The third entry shows that Caption is
        // written even when it is empty.
        EXPECT_EQ(line.count(QLatin1Char('=')), 8 + in.Caption.count(QLatin1Char('=')));
        TWorkspaceEntry out;
        ASSERT_EQ(ParseWorkspaceLine(line, out, error), TWorkspaceLineResult::Entry);
        EXPECT_EQ(out.File, in.File);
        EXPECT_EQ(out.Caption, in.Caption);
        EXPECT_EQ(out.Show, in.Show);
        EXPECT_EQ(out.PenColor, in.PenColor);
        EXPECT_EQ(out.BrushColor, in.BrushColor);
        EXPECT_EQ(out.BrushStyle, in.BrushStyle);
        EXPECT_EQ(out.Mark, in.Mark);
    }
    // A tab separates items and a break ends the line, so neither could be read back from a
    // caption; the writer must refuse them.
    for (const QString& bad : {QStringLiteral("tab\there"), QStringLiteral("line\nbreak")}) {
        TWorkspaceEntry e;
        e.File = QStringLiteral("/data/x.shp");
        e.Caption = bad;
        QString error;
        EXPECT_TRUE(WorkspaceLine(e, &error).isEmpty());
        EXPECT_TRUE(error.contains(bad)) << error.toStdString(); // names the layer
    }
}

TEST(WorkspaceLayerFileName, UniqueAndFreeOfPathCharacters) {
    // Name, file name -> the shapefile in the workspace's folder "/w".
    const struct {
        // The order of the cases matters, as they share one list of used names. "nest sites" gets
        // " 2" because names are compared without case. A real path wins over the layer's name,
        // "Old.DBF" loses its extension to .shp, and the dot in the bare name "deer.2024 95% MCP"
        // does not start an extension.
        const char* name;
        const char* file;
        const char* want;
    } cases[] = {
        {"Nest sites", "", "/w/Nest sites.shp"},
        {"nest sites", "", "/w/nest sites 2.shp"},
        {"../x/y:z", "", "/w/xyz.shp"},
        // Analysis layers carry their bare name as file name: never a path of
        // the working folder.
        {"deer 95% Fixed Kernel", "deer 95% Fixed Kernel", "/w/deer 95% Fixed Kernel.shp"},
        {"deer.2024 95% MCP", "deer.2024 95% MCP", "/w/deer.2024 95% MCP.shp"},
        {"Nest sites", "/data/nests.shp", "/w/nests.shp"},
        {"old", "C:\\data\\Old.DBF", "/w/Old.shp"},
    };
    // Nothing is added to this list here, so WorkspaceLayerFileName itself must record the names
    // it hands out.
    QStringList used;
    for (const auto& c : cases) {
        TKVRShapeList layer;
        layer.Name = QString::fromUtf8(c.name);
        layer.FileName = QString::fromUtf8(c.file);
        EXPECT_EQ(WorkspaceLayerFileName(layer, QStringLiteral("/w"), used), QString::fromUtf8(c.want)) << c.name;
    }
}

TEST(WorkspaceFile, ReadsLinesReportsBadOnesAndResolvesRelativePaths) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("study.wsp"));
    QStringList lines;
    TWorkspaceEntry first{"a.shp", "Żurawie", 0, true, 0, 255, 0, 16777215, 0};
    lines << WorkspaceLine(first) << QStringLiteral("File=b.shp,Show=x") << QString()
          << QStringLiteral("File=/abs/c.shp") << QStringLiteral("File=C:\\old\\d.shp");
    QString error;
    ASSERT_TRUE(WriteWorkspaceFile(path, lines, error)) << error.toStdString();
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().contains("\xC5\xBB")); // Ż needs UTF-8
    }
    std::vector<TWorkspaceEntry> entries;
    QStringList errors;
    // True in spite of the bad line: the good lines are still returned and the bad one is listed
    // in errors.
    ASSERT_TRUE(ReadWorkspaceFile(path, entries, errors));
    ASSERT_EQ(entries.size(), 3u);
    // A relative path is taken from the folder of the workspace file, not from the working folder.
    EXPECT_EQ(entries[0].File, QDir(dir.path()).filePath(QStringLiteral("a.shp")));
    EXPECT_EQ(entries[0].Caption, QStringLiteral("Żurawie"));
    EXPECT_EQ(entries[1].File, QStringLiteral("/abs/c.shp"));
    // A drive letter counts as absolute on any platform, so no folder is put in front.
    EXPECT_EQ(entries[2].File, QStringLiteral("C:\\old\\d.shp"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("line 2"))) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(path));

    // A Windows-1252 file (an older workspace) and a binary one.
    const QString old = dir.filePath(QStringLiteral("old.wsp"));
    QFile o(old);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    // 0xE9 is é in Windows-1252, but followed by '.' or a line end it is not valid UTF-8, so the
    // reader has to change its decoding. The caption must also come back without the carriage
    // return.
    o.write("File=/d/caf\xE9.shp,Caption=Caf\xE9\r\n");
    o.close();
    ASSERT_TRUE(ReadWorkspaceFile(old, entries, errors));
    // The vector still held three entries, so reading replaces its contents and does not append.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Caption, QStringLiteral("Café"));
    const QString binary = dir.filePath(QStringLiteral("bin.wsp"));
    QFile b(binary);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end.
    b.write(QByteArray("\x00\x01\x02File=a.shp", 13));
    b.close();
    // Removes the messages of earlier reads, so that the single one expected below belongs to the
    // binary file.
    errors.clear();
    EXPECT_FALSE(ReadWorkspaceFile(binary, entries, errors));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("not a workspace file")));
}

TEST(WorkspaceFile, ApplyingTheWrittenLine) {
    // File C:\data\a.shp, no caption, shown, solid red pen, white solid brush:
    // restored as saved whether or not new layers are filled.
    TWorkspaceEntry e;
    QString error;
    ASSERT_EQ(ParseWorkspaceLine(QStringLiteral("File=C:\\data\\a.shp,Show=1,PenStyle=0,PenColor=255,BrushStyle=0,"
                                                "BrushColor=16777215,Mark=0"),
                                 e, error),
              TWorkspaceLineResult::Entry);
    // The line names its brush style, so the fill choice must make no difference.
    for (bool fill : {true, false}) {
        TKVRShapeList layer;
        layer.FileName = e.File;
        // Starts hidden, so that Show=1 has a visible effect.
        layer.Visible = false;
        ApplyWorkspaceEntry(layer, e, fill);
        // Without a caption the layer is named after the file, and the folder is cut off at
        // backslashes on any platform.
        EXPECT_EQ(layer.Name, QStringLiteral("a.shp"));
        EXPECT_EQ(layer.FileName, QStringLiteral("C:\\data\\a.shp"));
        EXPECT_TRUE(layer.Visible);
        EXPECT_EQ(layer.Styles().Pen.Color, 255u);
        EXPECT_EQ(layer.Styles().Pen.StyleCode(), 0);
        EXPECT_EQ(layer.Styles().Brush.GetColor(), 0x00FFFFFFu);
        EXPECT_EQ(layer.Styles().Brush.StyleCode(), 0);
    }
    // A line without a brush style leaves the brush as a newly opened layer's.
    TWorkspaceEntry bare;
    ASSERT_EQ(ParseWorkspaceLine(QStringLiteral("File=/d/b.shp"), bare, error), TWorkspaceLineResult::Entry);
    for (bool fill : {true, false}) {
        TKVRShapeList layer;
        // Read before the entry is applied, as this is the style that has to survive when new
        // layers are filled.
        const int before = layer.Styles().Brush.StyleCode();
        ApplyWorkspaceEntry(layer, bare, fill);
        // With filling off, the same line must leave a clear brush instead.
        EXPECT_EQ(layer.Styles().Brush.StyleCode(), fill ? before : int(bsClear));
    }
}
