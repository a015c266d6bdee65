#pragma once
// The update check's headless part: reading the version data from the META tags of
// the update-information page, reading its date, comparing versions, and checking
// the addresses and file names that come from that page (untrusted input).
#include <QDate>
#include <QHash>
#include <QString>
#include <QUrl>

enum class TWfiVersionFormat { wfivBuildNumber, wfivSimpleString };
enum class TWfiDateFormat { wfidDFSDate, wfidNone };

// Names of the META tags that carry each value; empty names are not read.
struct TWfiTags {
    QString AuthorTag;
    QString DateTag;
    QString DownloadTag;
    QString ProductNameTag;
    QString ReadMeTag;
    QString ReadMeExtTag;
    QString RedirectTag;
    QString RunParamsTag;
    QString VersionTag;
    bool IsEmpty() const;
    // The tag names the reminder dialog reads.
    static TWfiTags ReminderTags();
};

// Values read from one update-information page.
struct TWfiPageValues {
    QString ProductAuthor;
    QString ProductDateStr;
    QDate ProductDate;
    QString DownloadURL;
    QString ProductName;
    QString ProductReadMe;
    QString ProductReadMeExt;
    QString RedirectURL;
    QString RunParams;
    QString ProductVersion;
};

// Reads the page line by line: a line holding META HTTP-EQUIV="name" (any case)
// whose name equals a tag name gives that tag's CONTENT="value"; the last line of a
// tag wins. Version, name, author and date are taken in upper case; addresses and
// the other values keep their case.
TWfiPageValues ReadWfiPage(const QString& page, const TWfiTags& tags,
                           TWfiDateFormat format = TWfiDateFormat::wfidDFSDate);
// "JAN 05, 2009": three-letter month, day before the comma, year in the last four
// characters. Null when the text does not read as a date.
QDate ReadWfiDate(const QString& text);
// True when `product` is a newer version than `current`.
bool IsNewerVersion(const QString& product, const QString& current, TWfiVersionFormat format);
// The page address is accepted only as an http:// or https:// address.
bool IsAcceptableHomeUrl(const QString& url);
// The last path segment of an address (the proposed file name of a download).
QString WfiFileNameOf(const QString& url);
// The name under which a read-me is saved: the address's last segment reduced to
// letters, digits, '-', '_' and '.', and only for ".htm", ".html" or ".txt";
// empty when the address names no such file.
QString SafeReadMeFileName(const QString& url);
// "%s of %s bytes received." with the numbers grouped by ",".
QString WfiProgressText(qint64 received, qint64 total);
