/*
 * Turns the text of an update page into values and decides what they mean. The page is scanned
 * line by line for tag names, the matching contents are copied into a value struct, and the date
 * text is parsed on the way out when the format asks for it. Separate functions then compare
 * version texts, check an address, derive file names from addresses and format download progress.
 * They share no state, so each can be called alone and in any order.
 */
#include "app/WebFileInfo.h"

#include <QRegularExpression>
#include <QStringList>

bool TWfiTags::IsEmpty() const {
    return AuthorTag.isEmpty() && DateTag.isEmpty() && DownloadTag.isEmpty() && ProductNameTag.isEmpty() &&
           ReadMeTag.isEmpty() && ReadMeExtTag.isEmpty() && RedirectTag.isEmpty() && RunParamsTag.isEmpty() &&
           VersionTag.isEmpty();
}

// ReadMeTag and RunParamsTag stay empty here, so a page read with these tags never fills
// ProductReadMe or RunParams.
TWfiTags TWfiTags::ReminderTags() {
    TWfiTags tags;
    tags.AuthorTag = QStringLiteral("ost-author");
    tags.DateTag = QStringLiteral("ost-date");
    tags.DownloadTag = QStringLiteral("ost-download");
    tags.ProductNameTag = QStringLiteral("ost-name");
    tags.ReadMeExtTag = QStringLiteral("ost-readhtml");
    tags.RedirectTag = QStringLiteral("ost-redirect");
    tags.VersionTag = QStringLiteral("ost-version");
    return tags;
}

namespace {

// The quoted text directly after `marker` (case ignored) and an equals sign; the
// equals sign is part of CONTENT=, not of META HTTP-EQUIV.
bool QuotedAfter(const QString& line, const QString& marker, bool equalsInMarker, QString& value) {
    qsizetype pos = line.indexOf(marker, 0, Qt::CaseInsensitive);
    if (pos < 0) return false;
    pos += marker.size();
    if (!equalsInMarker) {
        if (pos >= line.size() || line[pos] != QLatin1Char('=')) return false;
        ++pos;
    }
    if (pos >= line.size() || line[pos] != QLatin1Char('"')) return false;
    const qsizetype end = line.indexOf(QLatin1Char('"'), pos + 1);
    if (end < 0) return false;
    value = line.mid(pos + 1, end - pos - 1);
    return true;
}

} // namespace

TWfiPageValues ReadWfiPage(const QString& page, const TWfiTags& tags, TWfiDateFormat format) {
    TWfiPageValues v;
    const QStringList lines = page.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString& line : lines) {
        QString name;
        // An empty name must be skipped, because it would equal every tag name that was left
        // unset.
        if (!QuotedAfter(line, QStringLiteral("META HTTP-EQUIV"), false, name) || name.isEmpty()) continue;
        QString value;
        if (!QuotedAfter(line, QStringLiteral("CONTENT="), true, value)) continue;
        const QString upper = value.toUpper();
        // Tag names are compared with case, unlike the markers. The tests are independent, so one
        // name given to two tags fills both values.
        if (name == tags.AuthorTag) v.ProductAuthor = upper;
        if (name == tags.DateTag) v.ProductDateStr = upper;
        if (name == tags.DownloadTag) v.DownloadURL = value;
        if (name == tags.ProductNameTag) v.ProductName = upper;
        if (name == tags.ReadMeTag) v.ProductReadMe = value;
        if (name == tags.ReadMeExtTag) v.ProductReadMeExt = value;
        if (name == tags.RedirectTag) v.RedirectURL = value;
        if (name == tags.RunParamsTag) v.RunParams = value;
        if (name == tags.VersionTag) v.ProductVersion = upper;
    }
    if (!v.ProductDateStr.isEmpty() && format == TWfiDateFormat::wfidDFSDate)
        v.ProductDate = ReadWfiDate(v.ProductDateStr);
    return v;
}

QDate ReadWfiDate(const QString& text) {
    static const char* const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    const QString t = text.trimmed().toUpper();
    const qsizetype comma = t.indexOf(QLatin1Char(','));
    // The comma test also covers a missing comma, which gives -1, and guarantees two characters
    // before it for the day.
    if (t.size() < 4 || comma < 2) return {};
    int month = 0;
    // Only the start of the text is compared, so a month written in full matches too: JANUARY
    // begins with JAN. A month left at 0 means none matched.
    for (int i = 0; i < 12; ++i)
        if (t.startsWith(QLatin1String(months[i]))) month = i + 1;
    bool dayOk = false, yearOk = false;
    // The two characters before the comma may include a space. In "JAN 5, 2009" the comma is at 6,
    // the piece is " 5", and trimming gives 5.
    const int day = t.mid(comma - 2, 2).trimmed().toInt(&dayOk);
    const int year = t.right(4).toInt(&yearOk);
    if (!month || !dayOk || !yearOk) return {};
    return QDate(year, month, day); // null when the day does not exist
}

namespace {

// A part that is not a whole number, or does not fit an int, counts as 0.
int PartValue(const QString& part) {
    bool ok = false;
    const int value = part.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// Digit runs and letter runs; other characters separate runs.
QStringList Runs(const QString& text) {
    QStringList runs;
    QString run;
    auto kind = [](QChar c) { return c.isDigit() ? 1 : (c.isLetter() ? 2 : 0); };
    for (QChar c : text) {
        if (kind(c) == 0) {
            if (!run.isEmpty()) runs << run;
            run.clear();
            continue;
        }
        if (!run.isEmpty() && kind(run.back()) != kind(c)) {
            runs << run;
            run.clear();
        }
        run += c;
    }
    if (!run.isEmpty()) runs << run;
    return runs;
}

// Compares two runs: numbers by value, letters without regard to case, a number
// before letters.
int CompareRuns(const QString& a, const QString& b) {
    const bool da = a[0].isDigit(), db = b[0].isDigit();
    if (da != db) return da ? -1 : 1;
    if (da) {
        // Numbers are compared as text, so a long run cannot overflow. Without leading zeros the
        // longer one is larger, and at equal length text order is number order: 007 becomes 7 and
        // sorts before 12. One digit is kept so that 000 becomes 0.
        QString x = a, y = b;
        while (x.size() > 1 && x[0] == QLatin1Char('0')) x.remove(0, 1);
        while (y.size() > 1 && y[0] == QLatin1Char('0')) y.remove(0, 1);
        if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
        return x.compare(y);
    }
    return a.compare(b, Qt::CaseInsensitive);
}

bool IsZeroRun(const QString& run) {
    for (QChar c : run)
        if (c != QLatin1Char('0')) return false;
    return true;
}

} // namespace

// Build numbers are compared part by part, so 2.10 is newer than 2.9.5 because 10 exceeds 9, and
// 2.1 equals 2.1.0. Simple strings are compared run by run: 2.0 is not newer than 2, since only a
// zero is left over, but 2.0b is, because of the b. Equal versions answer false in both formats.
bool IsNewerVersion(const QString& product, const QString& current, TWfiVersionFormat format) {
    if (format == TWfiVersionFormat::wfivBuildNumber) {
        const QStringList p = product.split(QLatin1Char('.'));
        const QStringList c = current.split(QLatin1Char('.'));
        for (qsizetype i = 0; i < std::max(p.size(), c.size()); ++i) {
            const int a = i < p.size() ? PartValue(p[i]) : 0; // a missing part counts 0
            const int b = i < c.size() ? PartValue(c[i]) : 0;
            if (a != b) return a > b;
        }
        return false;
    }
    const QStringList p = Runs(product), c = Runs(current);
    const qsizetype common = std::min(p.size(), c.size());
    for (qsizetype i = 0; i < common; ++i)
        if (const int r = CompareRuns(p[i], c[i]); r != 0) return r > 0;
    // Equal so far: the product is newer when what it has beyond is more than zeros.
    for (qsizetype i = common; i < p.size(); ++i)
        if (!IsZeroRun(p[i])) return true;
    return false;
}

bool IsAcceptableHomeUrl(const QString& url) {
    if (url.size() <= 6) return false;
    // Strict mode rejects a malformed address instead of repairing it. The scheme is tested on the
    // parsed address and the slashes on the raw text, so both views have to agree.
    const QUrl u(url, QUrl::StrictMode);
    return u.isValid() && !u.host().isEmpty() &&
           (u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https")) &&
           (url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
            url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive));
}

QString WfiFileNameOf(const QString& url) {
    const QString path = QUrl(url).path();
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString SafeReadMeFileName(const QString& url) {
    QString name = WfiFileNameOf(url);
    // Replacement comes before the ending is tested, so the test sees the final name: "read
    // me.htm" becomes read_me.htm. Leading dots are then removed, which turns a bare .htm into
    // htm, and that is refused for lack of an ending.
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    while (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
    const QString lower = name.toLower();
    if (!(lower.endsWith(QLatin1String(".htm")) || lower.endsWith(QLatin1String(".html")) ||
          lower.endsWith(QLatin1String(".txt"))))
        return {};
    if (lower == QLatin1String(".htm") || lower == QLatin1String(".html") || lower == QLatin1String(".txt") ||
        name.size() < 5)
        return {};
    return name;
}

QString WfiProgressText(qint64 received, qint64 total) {
    auto grouped = [](qint64 n) {
        QString digits = QString::number(n);
        // Commas go in from the right, so positions still to come do not shift: 1234567 becomes
        // 1234,567 at 4, then 1,234,567 at 1.
        for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
        return digits;
    };
    return QStringLiteral("%1 of %2 bytes received.").arg(grouped(received), grouped(total));
}
