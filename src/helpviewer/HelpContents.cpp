/*
 * Turns the level numbers of the table rows into a tree, kept as a flat vector whose nodes refer
 * to each other by index, and joins pages from it into one HTML document for printing.
 * BuildContentsTree has to run first; CategoryNode then picks the start index for
 * BuildCategoryDocument, which walks the vector forward and gets page bytes through the read
 * callback.
 */
#include "helpviewer/HelpContents.h"

#include "helpviewer/HelpStringList.h"
#include "helpviewer/HelpText.h"

bool THelpContents::BuildContentsTree(const THelpStringList& table, QString* error) {
    FNodes.clear();
    for (int row = 0; row < table.RowCount(); ++row) {
        const int level = table.RowLevel(row);
        if (level < 0) continue;
        THelpNode node;
        node.Text = table.RowTitle(row);
        // The page is looked up by title and not by row, so rows with the same title get the same
        // page.
        node.Page = table.FileOfTitle(node.Text);
        node.Row = row;
        if (!FNodes.empty()) {
            int previous = int(FNodes.size()) - 1;
            const int previousDepth = FNodes[size_t(previous)].Level;
            // The row's raw level is compared with the depth given to the node before it. If the
            // first row has level 2, it gets depth 0, so a second row of level 1 becomes its child
            // and one of level 2 fails.
            if (level > previousDepth + 1) {
                if (error) *error = QStringLiteral("contents row %1 is more than one level below the row before it").arg(row + 1);
                return false;
            }
            if (level == previousDepth + 1) {
                node.Parent = previous;
            } else {
                // Climbs to the nearest ancestor no deeper than level and shares its parent. After
                // depths 0, 1, 2 a row of level 1 stops at the depth-1 node and goes under node 0.
                // Top nodes have depth 0 and level is not negative here, so the climb ends before
                // index -1.
                int sibling = previous;
                while (FNodes[size_t(sibling)].Level > level) sibling = FNodes[size_t(sibling)].Parent;
                node.Parent = FNodes[size_t(sibling)].Parent;
            }
        }
        node.Level = node.Parent < 0 ? 0 : FNodes[size_t(node.Parent)].Level + 1;
        FNodes.push_back(node);
        if (node.Parent >= 0) FNodes[size_t(node.Parent)].Children.push_back(int(FNodes.size()) - 1);
    }
    return true;
}

int THelpContents::FindText(const QString& title) const {
    for (int i = 0; i < Count(); ++i)
        if (FNodes[size_t(i)].Text == title) return i;
    return -1;
}

int THelpContents::CategoryNode(int selected) const {
    if (FNodes.empty()) return -1;
    if (selected < 0 || selected >= Count()) return 0;
    const THelpNode& node = FNodes[size_t(selected)];
    if (!node.Children.empty()) return selected;
    // A node without children stands for its parent's category; at the top level it falls back to
    // the first node.
    return node.Parent >= 0 ? node.Parent : 0;
}

QString PageBodyText(const QString& page, bool keepHead) {
    qsizetype from = 0;
    if (!keepHead) {
        const qsizetype body = page.indexOf(QStringLiteral("<body"), 0, Qt::CaseInsensitive);
        if (body >= 0) {
            const qsizetype close = page.indexOf(u'>', body);
            // A body tag that is not closed leaves no text at all.
            from = close < 0 ? page.size() : close + 1;
        }
    }
    const qsizetype end = page.indexOf(QStringLiteral("</body>"), from, Qt::CaseInsensitive);
    return page.mid(from, end < 0 ? -1 : end - from);
}

QStringList THelpContents::BuildCategoryDocument(int start, const std::function<QByteArray(const QString&)>& read,
                                                 bool wholeTree) const {
    QStringList lines;
    if (start >= 0 && start < Count()) {
        const THelpNode& first = FNodes[size_t(start)];
        // The walk stops at the first later node above this depth. A heading at level 1 gives 2,
        // so just its descendants follow; a page at level 1 gives 1, so its later siblings come
        // too. 0 means no stop, which also holds for a page at the top level.
        const int limit = wholeTree ? 0 : first.Level + (first.Page == u"-" ? 1 : 0);
        for (int i = start; i < Count(); ++i) {
            const THelpNode& node = FNodes[size_t(i)];
            if (i != start && limit > 0 && node.Level < limit) break;
            if (!lines.isEmpty()) lines.append(QStringLiteral("<br>"));
            const QString title = node.Text.toHtmlEscaped();
            if (node.Page == u"-") {
                lines.append(QStringLiteral("<p><center><font size=\"4\" face=\"Arial\"><b>") + title +
                             QStringLiteral("</b></font></p></center>"));
                continue;
            }
            const QString text = helptext::SplitLines(helptext::FromAnsi(read(node.Page))).join(QStringLiteral("\r\n"));
            lines.append(QStringLiteral("<p><font size=\"3\" face=\"Arial\"><b>") + title +
                         QStringLiteral("</b></font></p>") + PageBodyText(text, i == start));
        }
    }
    // Added even when start is out of range, so the result is not an empty list.
    lines.append(QStringLiteral("</body></html>"));
    return lines;
}
