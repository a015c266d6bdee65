// A page view of the help viewer: a text browser that takes every document and
// picture from the open help archive through OnResource.
#pragma once

#include <QColor>
#include <QHash>
#include <QTextBrowser>
#include <functional>
#include <vector>

#include "helpviewer/HelpForms.h"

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
    // The form controls of the document shown, by the index in their links,
    // and a count that changes with every document prepared.
    std::vector<THelpFormControl> FormControls;
    int FormGeneration = 0;
    // Redraws the link of control index in its present state.
    void UpdateFormControl(int index);

    // The colour of the link under the mouse; none keeps links as they are.
    QColor HoverColor;
    QString HoveredLink() const { return FHoverHref; }

    QVariant loadResource(int type, const QUrl& name) override;

signals:
    void ContextRequested(const QPoint& globalPos, const QString& image, const QString& link);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void HoverAt(const QPoint& pos);
    bool FHtmlSet = false;
    QString FHoverHref;
    int FHoverStart = -1;
};
