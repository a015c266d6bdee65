// Full-text search: word splitting, scoring, ranking and submitted forms.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "helpviewer/HelpArchive.h"
#include "helpviewer/HelpSearch.h"
#include "support/ArchiveWriter.h"

namespace {
// Where the comma splits, a blank stays part of the word, so "b c" remains together. Two blanks in
// a row leave an empty word between them, which is kept and has a meaning in the counting below.
TEST(HelpSearch, SplitWords) {
    EXPECT_EQ(SplitWords(""), QStringList());
    EXPECT_EQ(SplitWords("kernel"), QStringList({"kernel"}));
    EXPECT_EQ(SplitWords("kernel home"), QStringList({"kernel", "home"}));
    EXPECT_EQ(SplitWords("a,b c"), QStringList({"a", "b c"}));  // the comma comes before the blank
    EXPECT_EQ(SplitWords("a  b"), QStringList({"a", "", "b"}));
}

// A word counts where it has a blank on both sides, so line ends, tags and full stops next to it
// prevent a hit. A hit of the first word adds 1 to the score: three kernels give 3 + 1 = 4. A
// later word is looked for behind the last hit of the one before it: in " home kernel " the kernel
// gives 1 + 1, and home adds nothing. With smAllWords a missing word makes the score 0.
TEST(HelpSearch, CountTextHits) {
    const struct {
        const char* page;
        QStringList words;
        int mode;
        bool caseSensitive;
        int score;
    } cases[] = {
        {" home kernel ", {"kernel", "home"}, smAnyWord, false, 2},  // home lies before the last kernel
        {" kernel kernel kernel ", {"kernel"}, smAnyWord, false, 4},  // occurrences may share a blank
        {"kernel\r\n<b>kernel</b> kernel.", {"kernel"}, smAnyWord, false, 0},
        {" Kernel ", {"kernel"}, smAnyWord, false, 2},
        {" Kernel ", {"kernel"}, smAnyWord, true, 0},
        {" KERNEL ", {"Kernel"}, smAnyWord, false, 2},
        {" home ", {"kernel", "home"}, smAnyWord, false, 1},  // no bonus without the first word
        {" home ", {"kernel", "home"}, smAllWords, false, 0},
        {" kernel home ", {"kernel", "width"}, smAllWords, false, 0},  // a missing later word
        {" kernel kernel home ", {"kernel", "home"}, smAllWords, false, 4},
        {" the home range ", {"home range"}, smExactPhrase, false, 2},
        {"a  b", {"a", "", "b"}, smAnyWord, false, 1},  // the empty word's pattern is two blanks
        {" kernel ", {" kernel\t"}, smAnyWord, false, 2},  // words are trimmed
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountTextHits(c.page, c.words, c.mode, c.caseSensitive), c.score)
            << c.page << " / " << c.words.join('|').toStdString() << " mode " << c.mode;
}

class SearchPagesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(archive.OpenArchive(WriteFile(dir, "help.rhf", SampleManual().File()))); }
    // Returns the results in their order as "title=score", so that one comparison checks ranking
    // and counting together. Case is ignored in these searches.
    QStringList Titles(const QStringList& words, int mode) {
        std::vector<THelpSearchResult> results;
        SearchPages(archive, words, results, mode, false);
        QStringList titles;
        for (const auto& r : results) titles << QStringLiteral("%1=%2").arg(r.Title).arg(r.Score);
        return titles;
    }
    // Declared before archive and so destroyed after it: the file is still there while the archive
    // is open.
    QTemporaryDir dir;
    THelpArchive archive;
};

TEST_F(SearchPagesTest, RanksByScoreThenRowOrder) {
    // mcp: kernel x2 +1; kernel.htm: x3 +1; hidden (level x) is searched too.
    EXPECT_EQ(Titles({"kernel"}, smAnyWord), QStringList({"Kernel=4", "Minimum convex polygon=3", "Hidden page=2"}));
    // Each of the three pages has one home, 1 + 1 = 2. With equal scores the order of the rows in
    // the contents decides.
    EXPECT_EQ(Titles({"home"}, smAnyWord),
              QStringList({"Minimum convex polygon=2", "Kernel width=2", "Tests=2"}));
    EXPECT_EQ(Titles({"nothing"}, smAnyWord), QStringList());
    // Without words nothing is found, rather than every page.
    EXPECT_EQ(Titles({}, smAnyWord), QStringList());
}

TEST(HelpSearch, RowsSharingATitleAreEachListed) {
    QTemporaryDir dir;
    TArchiveWriter w;
    // Other scores 2 + 1 = 3 and comes first, a.htm scores 1 + 1 = 2. The page c.htm has no hit of
    // its own, yet its row is expected in the results because it shares the title of a.htm.
    w.Row("0", "Same", "a.htm", " word ").Row("0", "Other", "b.htm", " word word ").Row("1", "Same", "c.htm", " none ");
    THelpArchive archive;
    ASSERT_TRUE(archive.OpenArchive(WriteFile(dir, "h.rhf", w.File())));
    std::vector<THelpSearchResult> results;
    EXPECT_TRUE(SearchPages(archive, {"word"}, results, smAnyWord, false));
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].Title, "Other");
    EXPECT_EQ(results[1].Title, "Same");
    EXPECT_EQ(results[2].Title, "Same");
}

TEST(HelpSearch, SubmittedForm) {
    using Map = QMap<QString, QString>;
    THelpSearchRequest r = SearchRequestFromForm(
        Map{{"SearchText", "kernel home"}, {"DisplayCount", "3"}, {"radiobutton", "All Words"}, {"checkbox", "checked"}});
    EXPECT_TRUE(r.Error.isEmpty());
    EXPECT_EQ(r.Words, QStringList({"kernel", "home"}));
    EXPECT_EQ(r.Mode, smAllWords);
    EXPECT_TRUE(r.CaseSensitive);
    EXPECT_EQ(r.Count, 3);

    // The checkbox field is absent here, and that means the case is ignored. The exact phrase
    // keeps the text as one word, where the form above split it.
    r = SearchRequestFromForm(Map{{"SearchText", "home range"}, {"DisplayCount", "10"}, {"radiobutton", "Exact Phrase"}});
    EXPECT_EQ(r.Words, QStringList({"home range"}));
    EXPECT_FALSE(r.CaseSensitive);

    // An unknown mode leaves the words empty, and a search without words finds nothing.
    r = SearchRequestFromForm(Map{{"SearchText", "home"}, {"DisplayCount", "10"}, {"radiobutton", "Some"}});
    EXPECT_TRUE(r.Words.isEmpty());

    // A count that is no number is reported through Error, with the text as it was typed.
    r = SearchRequestFromForm(Map{{"SearchText", "home"}, {"DisplayCount", "ten"}, {"radiobutton", "Any Words"}});
    EXPECT_EQ(r.Error, "'ten' is not a valid integer value");
}
}  // namespace
