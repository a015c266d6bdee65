/*
 * Sorts links by their text, turns resource addresses into entry names, and reads or rewrites page
 * markup with regular expressions. The functions keep no state between calls, so their order does
 * not matter. ExtractLinkTargets finds the anchor tags itself and leaves their attributes to
 * HtmlTagAttributes, while ExpandIncludes gets the text of included entries through the function
 * its caller passes.
 */
#include "helpviewer/HelpLinks.h"

#include <QLocale>
#include <QRegularExpression>

THelpLink ClassifyLink(const QString& link) {
    THelpLink result;
    // The search starts at index 2 so that the colon of a drive letter, as in "C:\a.htm", does not
    // count as the end of a scheme.
    const bool fileLink = link.indexOf(u':', 2) < 0 || link.contains(QStringLiteral("FILE:"), Qt::CaseInsensitive);
    if (fileLink) {
        qsizetype cut = link.indexOf(u' ');
        if (cut < 0) cut = link.indexOf(u'?');
        result.File = cut < 0 ? link : link.left(cut);
        result.Params = cut < 0 ? QString() : link.mid(cut + 1);
        QString ext;
        const qsizetype dot = result.File.lastIndexOf(u'.');
        if (dot >= 0) {
            ext = result.File.mid(dot).toUpper();
            // A slash behind the last dot means the dot belongs to a folder, not to an extension:
            // "../x" would give "./X".
            if (ext.contains(u'/') || ext.contains(u'\\')) ext.clear();
        }
        // Five characters keep a "#" but cut the anchor, so "a.htm#top" gives ".HTM#"; ".html"
        // becomes ".HTML" and keeps lkView.
        ext = ext.left(5);
        if (ext == u".HTM" || ext == u".HTM#")
            result.Kind = lkPage;
        else if (ext == u".WAV")
            result.Kind = lkSound;
        else if (ext == u".EXE")
            result.Kind = lkProgram;
        else if (ext == u".MID" || ext == u".AVI")
            result.Kind = lkMedia;
        return result;
    }
    for (const char16_t* scheme : {u"mailto:", u"http:", u"https:"})
        if (link.startsWith(QString::fromUtf16(scheme), Qt::CaseInsensitive)) result.Kind = lkShell;
    return result;
}

QString EntryNameOfUrl(const QUrl& url) {
    QString name = url.path(QUrl::FullyDecoded);
    // Without a scheme, "//pics/a.gif" is read as host "pics" and path "/a.gif"; joining them
    // gives "pics/a.gif" back.
    if (url.scheme().isEmpty() && !url.host().isEmpty()) name = url.host() + name;
    while (name.startsWith(u'/')) name.remove(0, 1);
    return name;
}

QString ExpandIncludes(const QString& html, const std::function<QString(const QString&)>& read, const QDateTime& now) {
    static const QRegularExpression directive(QStringLiteral("<!--\\s*#(\\w+)([^>]*?)-->"));
    static const QRegularExpression fileParam(QStringLiteral("FILE=\"([^\"]*)\""), QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    auto it = directive.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(html).mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const QString command = m.captured(1);
        if (command.compare(u"Date", Qt::CaseInsensitive) == 0) {
            out += QLocale::system().toString(now.date(), QLocale::ShortFormat);
        } else if (command.compare(u"Time", Qt::CaseInsensitive) == 0) {
            out += QLocale::system().toString(now.time(), QLocale::LongFormat);
        } else if (command.compare(u"Include", Qt::CaseInsensitive) == 0) {
            const QRegularExpressionMatch file = fileParam.match(m.captured(2));
            // The text goes out as read: the match runs over html alone, so directives inside an
            // included entry are not expanded here.
            if (file.hasMatch() && !file.captured(1).isEmpty()) out += read(file.captured(1));
        }
    }
    out += QStringView(html).mid(last);
    return out;
}

QMap<QString, QString> HtmlTagAttributes(const QString& tag) {
    static const QRegularExpression attribute(
        QStringLiteral("([A-Za-z_:][-A-Za-z0-9_:.]*)(?:\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+)))?"));
    QMap<QString, QString> values;
    // Matching starts behind the tag name, which would otherwise count as an attribute without a
    // value.
    const qsizetype nameEnd = tag.indexOf(QRegularExpression(QStringLiteral("[\\s>/]")), 1);
    auto it = attribute.globalMatch(tag, nameEnd < 0 ? tag.size() : nameEnd);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QString value = m.captured(2);
        // The pattern fills one group for each way of quoting: double, single or none. All three
        // stay empty for an attribute without a value.
        if (value.isEmpty()) value = m.captured(3);
        if (value.isEmpty()) value = m.captured(4);
        // When an attribute is repeated in a tag, the last one wins.
        values.insert(m.captured(1).toLower(), value);
    }
    return values;
}

QHash<QString, QString> ExtractLinkTargets(const QString& html) {
    static const QRegularExpression anchor(QStringLiteral("<a\\s[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    QHash<QString, QString> targets;
    auto it = anchor.globalMatch(html);
    while (it.hasNext()) {
        const QMap<QString, QString> attributes = HtmlTagAttributes(it.next().captured());
        // The first link with a target decides for its address; later ones with the same address
        // are ignored.
        if (attributes.contains(QStringLiteral("href")) && attributes.contains(QStringLiteral("target")) &&
            !targets.contains(attributes.value(QStringLiteral("href"))))
            targets.insert(attributes.value(QStringLiteral("href")), attributes.value(QStringLiteral("target")));
    }
    return targets;
}
