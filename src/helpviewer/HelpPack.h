// Packs a folder of help pages into an archive: the contents file gives the
// contents tree; every other file of the folder is packed too, pages that the
// contents file does not list as rows outside the tree (found by their titles,
// links and the search), and an index page of all titles is added.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class THelpArchiveWriter;

namespace helppack {

// The contents file in the folder and the files of the folder that are not packed.
inline constexpr char16_t kContentsFile[] = u"contents.txt";
inline constexpr char16_t kReadmeFile[] = u"README.md";
// The index page of the viewer's Index tab.
inline constexpr char16_t kIndexEntry[] = u"rynindex";

struct TContentsLine {
    int Level = 0;
    QString Title;
    QString File;  // "-" for a heading
    int LineNumber = 0;
};

// Reads the contents file: "# ..." comments and blank lines are skipped; each
// other line is indented by two blanks per level and holds "Title = file" for a
// page or a bare title for a heading. Errors name the line ("line 3: ...").
bool ParseContents(const QString& text, std::vector<TContentsLine>& lines, QStringList& errors);

// The text of a page's <title> element with the common character references
// resolved; empty when the page has none.
QString PageTitle(const QString& html);

// A page's text in the archive's code page; characters outside it become
// numeric character references, so any text written in UTF-8 shows unchanged.
QByteArray PageBytes(const QString& html);

// Fills writer from folder. False when anything is wrong (errors say what).
bool PackFolder(const QString& folder, THelpArchiveWriter& writer, QStringList& errors);

}  // namespace helppack
