/*
 * Scores archive pages against a list of search words and ranks the pages that match. A search
 * form is first turned into words, a mode and a case flag, and SearchPages then walks the table of
 * contents, reads the page of every row and passes its text to CountTextHits. Nothing is kept
 * between calls, so a search rereads the pages it scores.
 */
#include "helpviewer/HelpSearch.h"

#include <climits>

#include "helpviewer/HelpArchive.h"
#include "helpviewer/HelpText.h"

using namespace helptext;

// The pieces are not trimmed here: "cat, dog" is cut at the comma into "cat" and " dog", and
// CountTextHits trims them later.
QStringList SplitWords(const QString& text) {
    if (text.isEmpty()) return {};
    const QChar sep = DetectSeparator(text);
    if (sep.isNull()) return {text};
    return text.split(sep);
}

QString SearchablePageText(const QByteArray& entry) {
    const QStringList lines = SplitLines(FromAnsi(entry));
    QString text;
    for (const QString& line : lines) text += line + QStringLiteral("\r\n");
    return text;
}

// Words are looked for in list order and the search position carries over from one to the next. In
// " cat cat dog " the words cat, dog score 1 + 2 + 1 = 4. With dog, cat the hit on dog moves the
// position past both cats, so smAnyWord gives 2 and smAllWords 0.
int CountTextHits(const QString& pageText, const QStringList& words, int mode, bool caseSensitive) {
    const QString text = caseSensitive ? pageText : LowerAscii(pageText);
    int score = 0;
    qsizetype from = 0;  // the text before this position counts as removed
    for (qsizetype w = 0; w < words.size(); ++w) {
        QString word = TrimControl(words[w]);
        if (!caseSensitive) word = LowerAscii(word);
        const QString pattern = QStringLiteral(" ") + word + QStringLiteral(" ");
        int hits = 0;
        for (qsizetype at = text.indexOf(pattern, from); at >= 0; at = text.indexOf(pattern, from)) {
            ++hits;
            // Advancing by one character instead of the pattern's length lets two neighbouring
            // hits share the blank between them, as in " cat cat ".
            from = at + 1;
        }
        if (hits == 0 && mode == smAllWords) return 0;
        if (w == 0 && hits > 0) score = 1;
        score += hits;
    }
    return score;
}

int CountWordHits(THelpArchive& archive, const QString& file, const QStringList& words, int mode, bool caseSensitive) {
    return CountTextHits(SearchablePageText(archive.ReadEntry(file)), words, mode, caseSensitive);
}

bool SearchPages(THelpArchive& archive, const QStringList& words, std::vector<THelpSearchResult>& results,
                 int mode, bool caseSensitive) {
    results.clear();
    const THelpStringList& table = archive.Contents();
    for (int row = 0; row < table.RowCount(); ++row) {
        const QString title = table.RowTitle(row);
        const int score = CountWordHits(archive, table.FileOfTitle(title), words, mode, caseSensitive);
        if (score <= 0) continue;
        // Skipping equal scores as well keeps row order among ties: scores 3, 5, 3 end up as 5, 3,
        // 3 with the earlier row's 3 ahead.
        auto at = results.begin();
        while (at != results.end() && at->Score >= score) ++at;
        results.insert(at, THelpSearchResult{title, score});
    }
    return !results.empty();
}

// An exact phrase stays one list entry, so its inner blanks and separators must match the page
// literally.
void WordsForMode(const QString& text, int mode, QStringList& words) {
    if (mode == smExactPhrase)
        words = text.isEmpty() ? QStringList() : QStringList{text};
    else
        words = SplitWords(text);
}

THelpSearchRequest SearchRequestFromForm(const QMap<QString, QString>& values) {
    THelpSearchRequest request;
    const QString text = values.value(QStringLiteral("SearchText"));
    const QString count = values.value(QStringLiteral("DisplayCount"));
    qint64 number = 0;
    // StrictInteger refuses blanks, hence the trim. A missing field arrives as an empty string and
    // is an error too, and the range test keeps the cast to int below from losing digits.
    if (!StrictInteger(TrimControl(count), number) || number < INT_MIN || number > INT_MAX) {
        request.Error = QStringLiteral("'%1' is not a valid integer value").arg(count);
        return request;
    }
    request.Count = int(number);
    const QString mode = values.value(QStringLiteral("radiobutton"));
    if (mode == u"All Words") {
        request.Mode = smAllWords;
    } else if (mode == u"Any Words") {
        request.Mode = smAnyWord;
    } else if (mode == u"Exact Phrase") {
        request.Mode = smExactPhrase;
    } else {
        request.Mode = smAnyWord;
        request.CaseSensitive = values.value(QStringLiteral("checkbox")) == u"checked";
        return request;  // no words, hence no results
    }
    // The mode must be settled before this call, because it decides whether the text is cut into
    // words.
    WordsForMode(text, request.Mode, request.Words);
    request.CaseSensitive = values.value(QStringLiteral("checkbox")) == u"checked";
    return request;
}
