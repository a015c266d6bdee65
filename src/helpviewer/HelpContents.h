// The contents tree of a help archive and the document of a printed category.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class THelpStringList;

// One node of the contents tree; nodes are kept in tree order (pre-order),
// which is the order of their rows in the table of contents.
struct THelpNode {
    QString Text;      // the row's title
    QString Page;      // THelpPage: FileOfTitle(Text), "-" for a heading
    int Level = 0;     // depth in the tree, 0 at the top
    int Parent = -1;   // index of the parent node, -1 at the top
    int Row = 0;       // row of the table of contents
    std::vector<int> Children;
};

class THelpContents {
public:
    // Builds the tree from the rows whose level is not -1, by indentation: the
    // first row is a top-level node whatever its level; a row more than one
    // level deeper than the node before it fails (error names the row). The
    // nodes built before a failure are kept.
    bool BuildContentsTree(const THelpStringList& table, QString* error = nullptr);
    void Clear() { FNodes.clear(); }

    const std::vector<THelpNode>& Nodes() const { return FNodes; }
    int Count() const { return int(FNodes.size()); }
    const THelpNode& Node(int index) const { return FNodes[size_t(index)]; }
    // The first node in tree order whose text equals title exactly; -1 if none.
    int FindText(const QString& title) const;

    // The node whose category is printed for the selected node (-1: none).
    int CategoryNode(int selected) const;

    // The HTML lines of the category starting at node start. read gives an
    // entry's bytes. With wholeTree the document runs to the last node.
    QStringList BuildCategoryDocument(int start, const std::function<QByteArray(const QString&)>& read,
                                      bool wholeTree = false) const;

private:
    std::vector<THelpNode> FNodes;
};

// The part of a page that a category document takes: the text after the end of
// the "<body ...>" tag (all of it when there is none) up to the first "</body>"
// (to the end when there is none).
QString PageBodyText(const QString& page, bool keepHead);
