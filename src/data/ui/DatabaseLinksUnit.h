#pragma once
// The "Database Links" dialog: joins a layer's table (the parent table of the
// dialog) with a second table file (the child table) on one or more key
// columns. It fills the table's link and switches it on; the join runs the
// next time the layer is read.
#include <QDialog>

#include <functional>

#include "helplauncher/RynHelp.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class TKVRShapeList;

namespace LinkRules {
// The table kind of a link file by its lower-cased extension (1 .dbf, 2 .txt,
// 3 .xls); 0 with the refusal message for any other.
int LinkFileKind(const QString& fileName, QString& message);
// The names the joined table will give the child's columns: each made unique
// against the layer's columns and the names before it, ignoring case, no
// longer than itself.
QStringList JoinedNames(const QStringList& layerColumns, const QStringList& parentList, const QStringList& childList);
// Whether the chosen keys may be linked: as many on each side, at least one,
// and no name holding a comma (the key lists are comma-separated).
bool CanLink(const QStringList& parentKeys, const QStringList& childKeys);
} // namespace LinkRules

class TDatabaseLinksForm : public QDialog {
    Q_OBJECT
public:
    explicit TDatabaseLinksForm(QWidget* parent = nullptr);

    void SetLayer(TKVRShapeList* layer);
    TRYNOnHelp RYNOnHelp;
    // Asks for the child table's file (the data module's link file dialog); empty when cancelled.
    static std::function<QString(QWidget* parent)>& ChooseLinkFile();
    // Lists the columns of a table file (the data module's GetFieldNames).
    static std::function<QStringList(const QString& fileName, int kind)>& ListColumns();

    QLineEdit* EditChildName;
    QToolButton* ButtonOpen;
    QListWidget *ListParent, *ListChild;
    QCheckBox* CheckIndexed;
    QPushButton *ButtonLink, *ButtonUnlink, *ButtonHelp, *ButtonClose;

    void OpenClick();
    void ListClicked();
    void LinkClick();
    void UnlinkClick();
    void CloseClick();
    void RefillChildList();
    QStringList ParentItems() const;
    QStringList ChildItems() const;
    // True when the dialog linked a table to the layer and left it linked.
    bool Linked() const { return m_linked; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TKVRShapeList* m_layer = nullptr;
    bool m_linked = false;
};
