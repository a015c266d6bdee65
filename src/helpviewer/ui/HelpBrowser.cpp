/*
 * Shows archive pages and adds form controls drawn as links, a hover colour and a context menu
 * signal to the text browser. Page and picture requests arrive in loadResource and are passed to
 * OnResource under their entry name. Mouse moves go to HoverAt, which colours the link under the
 * pointer through an extra selection and so leaves the document itself unchanged. Loading a new
 * page must reset that hover state, since it holds positions in the old text.
 */
#include "helpviewer/ui/HelpBrowser.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextImageFormat>

#include "helpviewer/HelpLinks.h"

THelpBrowser::THelpBrowser(QWidget* parent) : QTextBrowser(parent) {
    // Clicks are reported by signal and not followed, so the owner decides where a link leads.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    document()->setUndoRedoEnabled(false);
}

// The part after the first "#" becomes the fragment: "a.htm#top" gives path "/a.htm" and fragment
// "top". Decoded mode takes a percent sign in a name literally.
QUrl THelpBrowser::EntryUrl(const QString& name) {
    QUrl url;
    url.setScheme(QStringLiteral("rynhelp"));
    const qsizetype hash = name.indexOf(u'#');
    url.setPath(QStringLiteral("/") + (hash < 0 ? name : name.left(hash)), QUrl::DecodedMode);
    if (hash >= 0) url.setFragment(name.mid(hash + 1), QUrl::DecodedMode);
    return url;
}

void THelpBrowser::SetHtmlDocument(const QString& html) {
    // Text set this way has no source address, so HasActivePage needs this flag to know that a
    // page is shown.
    FHtmlSet = true;
    FHoverHref.clear();
    FHoverStart = -1;
    setExtraSelections({});
    setHtml(html);
}

void THelpBrowser::UpdateFormControl(int index) {
    if (index < 0 || index >= int(FormControls.size())) return;
    const QString href = FormControlHref(index);
    struct TRun {
        int Position, Length;
        QTextCharFormat Format;
    };
    // The pieces are gathered before any editing, because changing the document would upset the
    // walk over its blocks and fragments.
    std::vector<TRun> runs;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().anchorHref() == href)
                runs.push_back({fragment.position(), fragment.length(), fragment.charFormat()});
        }
    // The link's text becomes the control's text; pieces beyond the first go.
    QTextCursor cursor(document());
    // Working from the last piece to the first keeps the stored positions of the earlier ones
    // valid. The first piece comes last and gets the new text in its old format, whose link
    // address lets the next update find it again.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        cursor.setPosition(run->Position);
        cursor.setPosition(run->Position + run->Length, QTextCursor::KeepAnchor);
        if (std::next(run) == runs.rend())
            cursor.insertText(FormControlText(FormControls[size_t(index)]), run->Format);
        else
            cursor.removeSelectedText();
    }
}

void THelpBrowser::mouseMoveEvent(QMouseEvent* event) {
    QTextBrowser::mouseMoveEvent(event);
    HoverAt(event->position().toPoint());
}

void THelpBrowser::leaveEvent(QEvent* event) {
    QTextBrowser::leaveEvent(event);
    // The negative position makes HoverAt find no link and so removes the colour.
    HoverAt(QPoint(-1, -1));
}

void THelpBrowser::HoverAt(const QPoint& pos) {
    if (!HoverColor.isValid()) return;
    QString href = pos.x() >= 0 ? anchorAt(pos) : QString();
    if (FormControlIndex(href) >= 0) href.clear();  // controls keep their look
    int start = -1, end = -1;
    if (!href.isEmpty()) {
        // The run of fragments of that link around the character under the mouse.
        const QTextCursor at = cursorForPosition(pos);
        const int p = at.position();
        for (auto it = at.block().begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().anchorHref() != href) {
                // The same address can occur twice in a block. With links at 10 to 14 and 20 to 25
                // and the mouse at 22, the first run ends before 22 and is dropped, and the second
                // is kept.
                if (start >= 0 && end >= p) break;
                start = end = -1;
                continue;
            }
            if (start < 0) start = f.position();
            end = f.position() + f.length();
        }
        if (start < 0 || p < start || p > end) href.clear();
    }
    // Most moves stay on one link and end here without touching the selections. The start is
    // compared too, since neighbouring links may share an address.
    if (href == FHoverHref && start == FHoverStart) return;
    FHoverHref = href;
    FHoverStart = href.isEmpty() ? -1 : start;
    QList<QTextEdit::ExtraSelection> selections;
    if (!href.isEmpty()) {
        QTextEdit::ExtraSelection hover;
        hover.cursor = QTextCursor(document());
        hover.cursor.setPosition(start);
        hover.cursor.setPosition(end, QTextCursor::KeepAnchor);
        hover.format.setForeground(HoverColor);
        selections << hover;
    }
    setExtraSelections(selections);
}

QVariant THelpBrowser::loadResource(int type, const QUrl& name) {
    // Requests for pictures and other resources come while a page is already being shown and must
    // not reset the hover.
    if (type == QTextDocument::HtmlResource) {
        // A new document has new links: nothing is under the mouse until it moves.
        FHoverHref.clear();
        FHoverStart = -1;
        setExtraSelections({});
    }
    if (!OnResource) return {};
    return OnResource(type, EntryNameOfUrl(name));
}

void THelpBrowser::contextMenuEvent(QContextMenuEvent* event) {
    const QTextCursor cursor = cursorForPosition(event->pos());
    QString image;
    QTextCharFormat format = cursor.charFormat();
    // A picture takes up one character, and a cursor's format is that of the character before it.
    // When the click falls in front of the picture, the cursor is stretched over the next
    // character to look at that one.
    if (!format.isImageFormat()) {
        QTextCursor next(cursor);
        next.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        format = next.charFormat();
    }
    if (format.isImageFormat()) image = format.toImageFormat().name();
    emit ContextRequested(event->globalPos(), image, anchorAt(event->pos()));
}
