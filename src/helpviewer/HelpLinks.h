// What the viewer does with links, include directives and forms in help pages.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QString>
#include <QUrl>
#include <functional>

enum THelpLinkKind {
    lkPage,     // a page of the archive (".htm", ".htm#anchor"): shown in the main view
    lkSound,    // ".wav": played
    lkProgram,  // ".exe": refused, help links never start programs
    lkMedia,    // ".mid", ".avi": handed to the desktop's handler for the file
    lkShell,    // "mailto:", "http:", "https:": handed to the desktop's handler
    lkView      // anything else: left to the page view
};

struct THelpLink {
    THelpLinkKind Kind = lkView;
    QString File;    // file links: the part before the parameters
    QString Params;  // file links: the text after the first blank (else after "?")
};

THelpLink ClassifyLink(const QString& link);

// The archive entry name that a page view's resource address stands for.
QString EntryNameOfUrl(const QUrl& url);

// Replaces include directives "<!--#command params-->": "Date" and "Time" by
// the current date and time, "Include" with a parameter FILE="name" by the
// text of that entry of the same archive (read gives it; never a file on disk).
// Other commands, and entries that give nothing, are replaced by nothing.
QString ExpandIncludes(const QString& html, const std::function<QString(const QString&)>& read,
                       const QDateTime& now = QDateTime::currentDateTime());

// The target frame of every link of a page, by link address.
QHash<QString, QString> ExtractLinkTargets(const QString& html);

// The attributes of an HTML start tag ("<input type=radio checked>"), by name
// in lower case; an attribute without a value has an empty one.
QMap<QString, QString> HtmlTagAttributes(const QString& tag);
