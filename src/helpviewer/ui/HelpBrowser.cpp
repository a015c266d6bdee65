#include "helpviewer/ui/HelpBrowser.h"

#include <QContextMenuEvent>
#include <QTextCursor>
#include <QTextImageFormat>

#include "helpviewer/HelpLinks.h"

THelpBrowser::THelpBrowser(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

QUrl THelpBrowser::EntryUrl(const QString& name) {
    QUrl url;
    url.setScheme(QStringLiteral("rynhelp"));
    const qsizetype hash = name.indexOf(u'#');
    url.setPath(QStringLiteral("/") + (hash < 0 ? name : name.left(hash)), QUrl::DecodedMode);
    if (hash >= 0) url.setFragment(name.mid(hash + 1), QUrl::DecodedMode);
    return url;
}

void THelpBrowser::SetHtmlDocument(const QString& html) {
    FHtmlSet = true;
    setHtml(html);
}

QVariant THelpBrowser::loadResource(int type, const QUrl& name) {
    if (!OnResource) return {};
    return OnResource(type, EntryNameOfUrl(name));
}

void THelpBrowser::contextMenuEvent(QContextMenuEvent* event) {
    const QTextCursor cursor = cursorForPosition(event->pos());
    QString image;
    QTextCharFormat format = cursor.charFormat();
    if (!format.isImageFormat()) {
        QTextCursor next(cursor);
        next.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        format = next.charFormat();
    }
    if (format.isImageFormat()) image = format.toImageFormat().name();
    emit ContextRequested(event->globalPos(), image, anchorAt(event->pos()));
}
