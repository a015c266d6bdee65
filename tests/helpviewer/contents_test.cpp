// The contents tree and the document of a printed category.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "helpviewer/HelpArchive.h"
#include "helpviewer/HelpContents.h"
#include "support/ArchiveWriter.h"

namespace {
// Builds contents trees from table rows and checks their shape, then the printable document
// assembled from a category's pages. The tree tests make their tables from literal rows and
// compare the outcome as short strings. The category tests open the sample manual, build the tree
// from its table and hand BuildCategoryDocument a callback that reads pages from that archive. The
// last test covers the cutting of a single page, on which the joined document depends.
THelpStringList Table(const QStringList& rows) {
    THelpStringList table;
    table.LoadFromText(rows.join("\r\n"));
    return table;
}

// "text@depth>parent" for each node.
QStringList Shape(const THelpContents& c) {
    QStringList out;
    for (const THelpNode& n : c.Nodes())
        out << QStringLiteral("%1@%2>%3").arg(n.Text).arg(n.Level).arg(n.Parent < 0 ? QString("-") : c.Node(n.Parent).Text);
    return out;
}

TEST(ContentsTree, BuildsByIndentation) {
    THelpContents c;
    ASSERT_TRUE(c.BuildContentsTree(Table({"0\tA\ta.htm\t4\t0", "1\tB\tb.htm\t4\t0", "2\tC\tc.htm\t4\t0",
                                           "x\tHidden\th.htm\t4\t0", "", "1\tD\td.htm\t4\t0", "0\tE\t-\t4\t0",
                                           "1\tA\tother.htm\t4\t0"})));
    // Hidden has level x and the next row is blank, so neither becomes a node. D has level 1 and
    // climbs back from C to sit under A.
    EXPECT_EQ(Shape(c), QStringList({"A@0>-", "B@1>A", "C@2>B", "D@1>A", "E@0>-", "A@1>E"}));
    EXPECT_EQ(c.Node(4).Page, "-");
    EXPECT_EQ(c.Node(5).Page, "a.htm");  // same title: the page of the first such row
    // These are node numbers, not row numbers: D is row 5 of the table but node 3, as the two
    // skipped rows take no number.
    EXPECT_EQ(c.Node(0).Children, (std::vector<int>{1, 3}));
}

TEST(ContentsTree, FirstRowIsTopLevelWhateverItsLevel) {
    THelpContents c;
    ASSERT_TRUE(c.BuildContentsTree(Table({"2\tA\ta\t4\t0", "1\tB\tb\t4\t0", "0\tC\tc\t4\t0"})));
    // A is placed at depth 0 although its row says 2, so B with level 1 becomes its child.
    EXPECT_EQ(Shape(c), QStringList({"A@0>-", "B@1>A", "C@0>-"}));
    for (const char* next : {"2", "3"}) {
        SCOPED_TRACE(next);
        QString error;
        // With A at depth 0, a following 2 or 3 would skip depth 1, so the build stops there. The
        // count of 1 also shows that the three nodes of the earlier build were dropped.
        EXPECT_FALSE(c.BuildContentsTree(Table({"2\tA\ta\t4\t0", QString(next) + "\tB\tb\t4\t0"}), &error));
        EXPECT_EQ(c.Count(), 1);  // the nodes before the failure stay
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(ContentsTree, CategoryNodeOfTheSelection) {
    THelpContents c;
    ASSERT_TRUE(c.BuildContentsTree(Table({"0\tA\ta\t4\t0", "1\tB\tb\t4\t0", "0\tC\tc\t4\t0"})));
    EXPECT_EQ(c.CategoryNode(0), 0);   // has children
    EXPECT_EQ(c.CategoryNode(1), 0);   // its parent
    EXPECT_EQ(c.CategoryNode(2), 0);   // no children, no parent: the first node
    EXPECT_EQ(c.CategoryNode(-1), 0);  // nothing selected
    THelpContents empty;
    EXPECT_EQ(empty.CategoryNode(0), -1);
}

class CategoryTest : public ::testing::Test {
protected:
    // The tree is built from the table of the opened archive, so the order matters. A failed
    // assertion here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(archive.OpenArchive(WriteFile(dir, "help.rhf", SampleManual().File())));
        ASSERT_TRUE(contents.BuildContentsTree(archive.Contents()));
    }
    QString Document(const QString& start, bool whole = false) {
        const int node = contents.FindText(start);
        return contents.BuildCategoryDocument(node, [this](const QString& n) { return archive.ReadEntry(n); }, whole)
            .join("\n");
    }
    QTemporaryDir dir;
    THelpArchive archive;
    THelpContents contents;
};

TEST_F(CategoryTest, HeadingTakesItsPagesAndStopsAtItsOwnLevel) {
    const QString doc = Document("Home range");
    EXPECT_TRUE(doc.startsWith("<p><center><font size=\"4\" face=\"Arial\"><b>Home range</b></font></p></center>\n<br>\n"));
    EXPECT_TRUE(doc.contains("<b>Minimum convex polygon</b></font></p>\r\n<p> kernel home kernel </p>"));
    EXPECT_TRUE(doc.contains("<b>Kernel width</b>"));
    EXPECT_FALSE(doc.contains("Statistics"));
    // Page bodies are added without their closing tags, so the document closes itself once at the
    // end.
    EXPECT_TRUE(doc.endsWith("\n</body></html>"));
    // Later pages lose everything up to the end of their body tag, attributes included.
    EXPECT_FALSE(doc.contains("bgcolor"));
    EXPECT_FALSE(doc.contains("<title>"));
}

TEST_F(CategoryTest, PageWithChildrenTakesFollowingSiblings) {
    const QString doc = Document("Kernel");
    // A starting node with a page of its own gets a smaller, uncentred title, and that first page
    // keeps its head. The heading in the test above has no page to keep.
    EXPECT_TRUE(doc.startsWith("<p><font size=\"3\" face=\"Arial\"><b>Kernel</b></font></p><html><head><title>Kernel"));
    EXPECT_TRUE(doc.contains("Kernel width"));
    EXPECT_FALSE(doc.contains("Statistics"));
}

TEST_F(CategoryTest, TopLevelPageRunsToTheEndAndPrintAllTakesTheWholeTree) {
    EXPECT_TRUE(Document("Welcome").contains("<b>Tests</b>"));
    // A heading first: its category alone stops at the next top-level node,
    // the whole tree does not.
    const int heading = contents.FindText("Home range");
    // The last argument asks for the whole tree, so the end of the Home range category no longer
    // limits the document.
    const QString all = contents.BuildCategoryDocument(heading, [this](const QString& n) { return archive.ReadEntry(n); }, true).join("\n");
    EXPECT_TRUE(all.contains("<b>Statistics</b>"));
    EXPECT_TRUE(all.contains("<b>Tests</b>"));
}

TEST(CategoryBody, BodyCut) {
    const struct {
        const char* page;
        const char* body;
    } cases[] = {
        {"<html><body bgcolor=\"x\">text</body></html>", "text"},
        {"<BODY>\r\ntext</BODY>", "\r\ntext"},
        {"no tags at all", "no tags at all"},
        {"<body>unfinished", "unfinished"},
    };
    for (const auto& c : cases) EXPECT_EQ(PageBodyText(c.page, false), c.body) << c.page;
    // With true the text ahead of the body stays, but the closing tags are still cut so that more
    // pages can follow.
    EXPECT_EQ(PageBodyText("<head>h</head><body>b</body>", true), "<head>h</head><body>b");
}
}  // namespace
