// A page view of the help viewer: a text browser that takes every document and
// picture from the open help archive through OnResource.
#pragma once

#include <QHash>
#include <QTextBrowser>
#include <functional>

class THelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit THelpBrowser(QWidget* parent = nullptr);

    // The scheme of the addresses of archive entries ("rynhelp:/mcp.htm").
    static QUrl EntryUrl(const QString& name);

    // Answers a resource request: a QString for documents, image bytes or an
    // image for pictures, an invalid QVariant for nothing.
    std::function<QVariant(int type, const QString& name)> OnResource;

    // A document is shown (the view has an active page).
    bool HasActivePage() const { return !source().isEmpty() || FHtmlSet; }
    void SetHtmlDocument(const QString& html);

    // The target frame of the links of the document shown, by link address.
    QHash<QString, QString> LinkTargets;

    QVariant loadResource(int type, const QUrl& name) override;

signals:
    void ContextRequested(const QPoint& globalPos, const QString& image, const QString& link);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool FHtmlSet = false;
};
