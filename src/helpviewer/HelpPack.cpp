/*
 * Turns a folder of UTF-8 pages and other files into the entries of an archive writer. PackFolder
 * first loads the files into memory, converting texts with PageBytes and taking titles with
 * PageTitle, then reads the tree with ParseContents. It adds entries in a fixed order: contents
 * lines, unlisted pages, remaining files, and the index last, because the index needs the titles
 * gathered on the way. Problems are collected in a list instead of ending the run, so one call can
 * report many of them; success means that the list did not grow.
 */
#include "helpviewer/HelpPack.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>

#include "helpviewer/HelpArchiveWriter.h"

namespace helppack {
namespace {
bool IsPage(const QString& name) {
    return name.endsWith(u".htm", Qt::CaseInsensitive) || name.endsWith(u".html", Qt::CaseInsensitive);
}

// Names accepted here are decoded as UTF-8 and converted by PageBytes; the bytes of other files
// are packed untouched.
bool IsText(const QString& name) {
    return IsPage(name) || name.endsWith(u".css", Qt::CaseInsensitive) || name == QString::fromUtf16(kIndexEntry);
}

QString Escape(const QString& text) { return text.toHtmlEscaped(); }

// Resolves decimal and hexadecimal references, so "&#65;" and "&#x41;" both give "A", and then
// five named ones. Other names stay as they are.
QString ResolveReferences(QString text) {
    static const QRegularExpression numeric(QStringLiteral("&#(x?)([0-9A-Fa-f]+);"));
    QString out;
    qsizetype last = 0;
    for (auto it = numeric.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        bool ok = false;
        const uint code = m.captured(2).toUInt(&ok, m.captured(1).isEmpty() ? 10 : 16);
        out += text.mid(last, m.capturedStart() - last);
        // A reference that is zero, above 0x10FFFF, too large for the conversion, or has hex
        // digits without the "x" stays as written.
        out += ok && code > 0 && code <= 0x10FFFF ? QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1) : m.captured();
        last = m.capturedEnd();
    }
    out += text.mid(last);
    out.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    out.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    out.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    out.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    // The ampersand comes last, so that "&amp;lt;" ends as the text "&lt;" and is not resolved a
    // second time to "<".
    out.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return out;
}

// Reads a text file written in UTF-8.
bool ReadText(const QString& path, QString& text, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    text = decoder.decode(file.readAll());
    // Bytes that are not UTF-8 fail the file here; otherwise they would be packed as replacement
    // characters.
    if (decoder.hasError()) {
        error = QStringLiteral("not UTF-8 text");
        return false;
    }
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return true;
}

// The index page: every page title in alphabetical order, each a link that the
// viewer resolves by title.
QByteArray IndexPage(QStringList titles) {
    // Titles that differ only in case are ordered by a second, exact comparison, so the result
    // does not depend on their order before.
    std::sort(titles.begin(), titles.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    QString html = QStringLiteral("<html><head><title>Index</title></head>\r\n<body>\r\n");
    for (const QString& title : titles)
        html += QStringLiteral("<a href=\"%1\">%1</a><br>\r\n").arg(Escape(title));
    html += QStringLiteral("</body></html>\r\n");
    return PageBytes(html);
}
}  // namespace

// Clears lines but only appends to errors, so the result counts just the errors of this call. A
// rejected line is skipped and the rest are still read; lines then holds the accepted ones, even
// when the result is false.
bool ParseContents(const QString& text, std::vector<TContentsLine>& lines, QStringList& errors) {
    lines.clear();
    const int errorsBefore = int(errors.size());
    // "\r\n" stands first in the pattern so that it counts as one line end; otherwise the line
    // numbers in the errors would be wrong.
    const QStringList rows = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    int previous = -1;
    for (int i = 0; i < rows.size(); ++i) {
        const QString& row = rows[i];
        const int number = i + 1;
        const QString trimmed = row.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#')) continue;
        qsizetype indent = 0;
        while (indent < row.size() && row[indent] == u' ') ++indent;
        if (indent < row.size() && row[indent] == u'\t') {
            errors << QStringLiteral("line %1: indent with blanks, not TAB").arg(number);
            continue;
        }
        if (indent % 2 != 0) {
            errors << QStringLiteral("line %1: indentation of %2 blanks is not a whole level (two blanks a level)")
                          .arg(number).arg(indent);
            continue;
        }
        TContentsLine line;
        line.Level = int(indent / 2);
        line.LineNumber = number;
        // The last " = " splits the line, so a title may contain one itself: "A = B = c.htm" gives
        // the title "A = B" and the file "c.htm".
        const qsizetype eq = trimmed.lastIndexOf(QStringLiteral(" = "));
        if (eq < 0) {
            line.Title = trimmed;
            line.File = QStringLiteral("-");
        } else {
            line.Title = trimmed.left(eq).trimmed();
            line.File = trimmed.mid(eq + 3).trimmed();
            // A lone "-" is refused as a file name because it marks a heading in TContentsLine.
            if (line.File.isEmpty() || line.File.contains(u' ') || line.File == u"-") {
                errors << QStringLiteral("line %1: \"%2\" is not a file name").arg(number).arg(line.File);
                continue;
            }
        }
        if (line.Title.isEmpty() || line.Title == u"-") {
            errors << QStringLiteral("line %1: an entry needs a title").arg(number);
            continue;
        }
        // previous is the level of the last accepted line, or -1 before there is one. After a line
        // at level 1, levels 0 to 2 are allowed and level 3 is an error.
        if (previous < 0 ? line.Level != 0 : line.Level > previous + 1) {
            errors << QStringLiteral("line %1: level %2 follows level %3; a level may go at most one deeper than the line before, "
                                     "and the first line is at level 0")
                          .arg(number).arg(line.Level).arg(previous < 0 ? QStringLiteral("none") : QString::number(previous));
            continue;
        }
        previous = line.Level;
        lines.push_back(line);
    }
    return errors.size() == errorsBefore;
}

// Takes the first title element, which may run over several lines; simplified() then turns line
// breaks and runs of blanks into single blanks.
QString PageTitle(const QString& html) {
    static const QRegularExpression title(QStringLiteral("<title[^>]*>(.*?)</title>"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = title.match(html);
    if (!m.hasMatch()) return {};
    return ResolveReferences(m.captured(1)).simplified();
}

QByteArray PageBytes(const QString& html) {
    QByteArray out;
    out.reserve(html.size());
    // The position in this string gives the byte: U+2019 is at index 18 and becomes 0x80 + 18 =
    // 0x92. Adding or removing a character would shift the bytes of those behind it.
    static const QString high = QStringLiteral(
        "\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u008D\u017D\u008F"
        "\u0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u009D\u017E\u0178");
    // Whole code points are needed here: a surrogate pair must give one reference, as U+1F600
    // gives "&#128512;", not two.
    const QList<uint> codes = html.toUcs4();
    for (uint code : codes) {
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
            out.append(char(code));
            continue;
        }
        const qsizetype i = code <= 0xFFFF ? high.indexOf(QChar(char16_t(code))) : -1;
        if (i >= 0) out.append(char(0x80 + i));
        else out.append("&#" + QByteArray::number(code) + ';');
    }
    return out;
}

// The writer is filled even when errors turn up, so after a false result it may hold an incomplete
// set of entries.
bool PackFolder(const QString& folder, THelpArchiveWriter& writer, QStringList& errors) {
    const int errorsBefore = int(errors.size());
    // Entry names are relative to the folder, however the folder was named.
    const QDir dir(QFileInfo(folder).absoluteFilePath());
    const QString contentsName = QString::fromUtf16(kContentsFile);
    const QString indexName = QString::fromUtf16(kIndexEntry);
    if (!dir.exists()) {
        errors << QStringLiteral("%1: no such folder").arg(folder);
        return false;
    }

    // Every file of the folder and its subfolders, by its name relative to the folder.
    QStringList files;
    for (QDirIterator it(dir.absolutePath(), QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); it.hasNext();) {
        const QString relative = dir.relativeFilePath(it.next());
        if (relative == contentsName || relative == QString::fromUtf16(kReadmeFile) || relative.startsWith(u'.') ||
            relative.contains(QStringLiteral("/.")))
            continue;
        files << relative;
    }
    // The directory iterator promises no order; sorting makes the entries and the error messages
    // come out the same each time.
    std::sort(files.begin(), files.end());

    // Contents and titles of the pages.
    QHash<QString, QByteArray> data;
    QHash<QString, QString> titles;
    for (const QString& name : files) {
        const QString path = dir.filePath(name);
        if (IsText(name)) {
            QString text, error;
            if (!ReadText(path, text, error)) {
                errors << QStringLiteral("%1: %2").arg(name, error);
                // A file that cannot be read gets no place in data, and the loops below use that
                // to leave it out.
                continue;
            }
            data.insert(name, PageBytes(text));
            if (IsPage(name)) {
                const QString title = PageTitle(text);
                if (title.isEmpty()) errors << QStringLiteral("%1: the page has no <title>").arg(name);
                titles.insert(name, title);
            }
        } else {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                errors << QStringLiteral("%1: %2").arg(name, file.errorString());
                continue;
            }
            data.insert(name, file.readAll());
        }
    }

    std::vector<TContentsLine> lines;
    QString contentsText, readError;
    if (!ReadText(dir.filePath(contentsName), contentsText, readError)) {
        errors << QStringLiteral("%1: %2").arg(contentsName, readError);
    } else {
        // A list of its own lets each message be given the name of the contents file in front.
        QStringList parseErrors;
        ParseContents(contentsText, lines, parseErrors);
        for (const QString& e : parseErrors) errors << contentsName + QStringLiteral(", ") + e;
    }

    // Titles must be unique: the viewer finds a page by its title.
    QHash<QString, QString> fileOfTitle;  // lower-cased title -> what first used it
    // Compares titles without regard to case. The same file may claim a title again, so it can
    // stand twice in the tree under one title; a heading is known by its line number and so
    // clashes with any other heading or file of that title.
    auto claimTitle = [&](const QString& title, const QString& what) {
        const QString key = title.toLower();
        if (fileOfTitle.contains(key) && fileOfTitle.value(key) != what) {
            errors << QStringLiteral("the title \"%1\" is used by both %2 and %3").arg(title, fileOfTitle.value(key), what);
            return;
        }
        fileOfTitle.insert(key, what);
    };

    QSet<QString> listed;
    QStringList indexTitles;
    for (const TContentsLine& line : lines) {
        if (line.File == u"-") {
            claimTitle(line.Title, QStringLiteral("the heading on line %1").arg(line.LineNumber));
            writer.AddHeading(line.Level, line.Title);
            continue;
        }
        if (!data.contains(line.File)) {
            errors << QStringLiteral("%1, line %2: no file %3 in the folder").arg(contentsName).arg(line.LineNumber).arg(line.File);
            continue;
        }
        claimTitle(line.Title, line.File);
        // A file listed more than once gets an entry for each line, but only its first title goes
        // into the index.
        if (!listed.contains(line.File)) indexTitles << line.Title;
        writer.AddEntry(line.Level, line.Title, line.File, data.value(line.File));
        listed.insert(line.File);
    }
    // Pages not yet in the contents: outside the tree, under their own titles.
    for (const QString& name : files) {
        if (listed.contains(name) || !IsPage(name) || !data.contains(name)) continue;
        const QString title = titles.value(name);
        // The missing title was already reported when the page was loaded.
        if (title.isEmpty()) continue;
        claimTitle(title, name);
        indexTitles << title;
        writer.AddEntry(-1, title, name, data.value(name));
    }
    // Pictures and other files that pages refer to.
    for (const QString& name : files) {
        // The index entry is held back here because it is added on its own at the end.
        if (listed.contains(name) || IsPage(name) || !data.contains(name) || name == indexName) continue;
        writer.AddEntry(-1, QStringLiteral("-"), name, data.value(name));
    }
    // The index: the folder's own when it has one, else made of the titles.
    QStringList linkable;
    for (const QString& title : indexTitles) {
        // The index uses the title itself as the address, so QUrl must give it back unchanged.
        // "a%20b" would come back as "a b" and no longer match its title.
        if (QUrl(title).toString() == title) linkable << title;
        else errors << QStringLiteral("the title \"%1\" cannot be a link of the index; leave out '#', '?', '%' and ':'").arg(title);
    }
    writer.AddEntry(-1, QStringLiteral("-"), indexName, data.contains(indexName) ? data.value(indexName) : IndexPage(linkable));
    return errors.size() == errorsBefore;
}

}  // namespace helppack
