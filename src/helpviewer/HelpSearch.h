// Full-text search over the pages of a help archive.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

class THelpArchive;

enum THelpSearchMode { smAnyWord = 0, smAllWords = 1, smExactPhrase = 2 };

struct THelpSearchResult {
    QString Title;
    int Score = 0;
};

// The words of a search text: cut at every occurrence of the first separator
// (TAB, ",", ";", ":", blank) that occurs in it, empty pieces included.
QStringList SplitWords(const QString& text);

// The text searched for a page: its lines, each followed by CR LF.
QString SearchablePageText(const QByteArray& entry);

// The score of a page text: the first word's hits plus 1 when it has any, plus
// the hits of every later word found behind the last hit of the word before.
// A hit is the word, trimmed, with a blank on each side. In smAllWords a page
// missing any word scores 0.
int CountTextHits(const QString& pageText, const QStringList& words, int mode, bool caseSensitive);
// The same for an entry of the archive; reading it moves nothing in the window.
int CountWordHits(THelpArchive& archive, const QString& file, const QStringList& words, int mode, bool caseSensitive);

// Scores the page of every row of the table of contents and lists the titles
// of those that scored, best first, equal scores in row order. True when any
// page scored.
bool SearchPages(THelpArchive& archive, const QStringList& words, std::vector<THelpSearchResult>& results,
                 int mode, bool caseSensitive);

// A search asked for by a submitted search form of a page.
struct THelpSearchRequest {
    QStringList Words;
    int Mode = smAnyWord;
    bool CaseSensitive = false;
    int Count = 10;
    QString Error;  // not empty when the form cannot be searched
};
// Fields "SearchText", "DisplayCount", "radiobutton" ("Any Words", "All
// Words", "Exact Phrase"; anything else gives no words) and "checkbox".
THelpSearchRequest SearchRequestFromForm(const QMap<QString, QString>& values);
// Words and mode for a search text as the Search panel takes them.
void WordsForMode(const QString& text, int mode, QStringList& words);
