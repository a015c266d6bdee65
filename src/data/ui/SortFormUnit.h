#pragma once
// The "Sort Rows by Field Values" dialog: orders a table's records by one or
// more columns, each ascending or descending, and keeps the chosen keys in the
// table's sort-key list for the next opening.
#include <QDialog>
#include <QListWidget>

#include <vector>

#include "helplauncher/RynHelp.h"
#include "model/DataFields.h"

class QPushButton;
class TKVRShapeList;

namespace SortRules {
// At most this many keys are sorted at once.
inline constexpr int kMaxSortKeys = 256;
// The table's stored keys that name one of its columns (ignoring case), in
// their stored priority and direction, each under the column's own name.
std::vector<TSortInfo> StoredKeys(TKVRDataFields* table);
// The message refusing Count keys, or empty when they may be sorted.
QString KeyCountRefusal(int count);
} // namespace SortRules

// The "Sort Fields" list: accepts drops from itself (moving a key) and from the
// list of available names (inserting one).
class TSortFieldList : public QListWidget {
    Q_OBJECT
public:
    explicit TSortFieldList(QWidget* parent = nullptr);
    QListWidget* Available = nullptr;
    // Drops the selected item of Source at Pos (viewport coordinates).
    void DropFrom(QListWidget* source, const QPoint& pos);
    std::function<void(QListWidget* source, int row)> OnInsertFromAvailable;
    // Where the item's direction icon is drawn (viewport coordinates).
    QRect IconRect(const QListWidgetItem* item) const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

signals:
    void IconClicked(int row);
};

class TSortForm : public QDialog {
    Q_OBJECT
public:
    explicit TSortForm(QWidget* parent = nullptr, const TRYNOnHelp& help = {});

    void SetLayer(TKVRShapeList* layer);
    void SetDataFields(TKVRDataFields* table);

    QListWidget* ListViewAvailable;
    TSortFieldList* ListViewSort;
    QPushButton *ButtonAdd, *ButtonRemove, *ButtonUp, *ButtonDown, *ButtonApply, *ButtonClose, *ButtonHelp;

    // The listed keys in order with their directions.
    std::vector<TSortInfo> Keys() const;
    // Handlers.
    void AddClick();
    void RemoveClick();
    void MoveUp();
    void MoveDown();
    void ToggleDirection(int row);
    void ApplyClick();

    void done(int result) override;

private:
    void addKey(const QString& name, bool ascending, int row = -1);
    void addAvailable(const QString& name);
    void updateButtons();

    TKVRDataFields* m_table = nullptr;
    TRYNOnHelp m_help;
};
