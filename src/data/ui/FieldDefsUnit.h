#pragma once
// The table structure dialogs: the field-definitions frame (one editable row
// per column of a table), "Create New File", "Edit Field Definitions" and the
// "Database Table Names" chooser.
#include <QDialog>
#include <QFrame>
#include <QStandardItemModel>

#include <cstdint>
#include <functional>
#include <memory>

#include "helplauncher/RynHelp.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableView;
class TKVRDataField;
class TKVRDataFields;

namespace FieldDefsRules {
// The type code of a type name (compared without regard to case; 0 for an unknown name).
std::uint8_t TypeCodeOfName(const QString& name);
// The offered type names for a file kind (TKVRShapeFileType ordinal).
QString TypeListForKind(int kind);
// The type a row of typeName takes under the list of kind (Currency becomes
// Float and Time and DateTime become Text for dBase and shapefile tables).
QString CoercedTypeName(const QString& typeName, int kind);
// Whether a row of the type may edit its size, and its precision.
bool SizeEditable(const QString& typeName);
bool PrecisionEditable(const QString& typeName);
} // namespace FieldDefsRules

// The grid's rows: "Visible", "Field Name", "Field Type", "Field Size", "Precision".
class TFieldDefsModel : public QStandardItemModel {
    Q_OBJECT
public:
    using QStandardItemModel::QStandardItemModel;
    enum { colVisible, colName, colType, colSize, colPrecision };
    Qt::ItemFlags flags(const QModelIndex& index) const override;
};

class TFrameFieldDefs : public QFrame {
    Q_OBJECT
public:
    explicit TFrameFieldDefs(QWidget* parent = nullptr);

    QLineEdit* FieldEdit;
    QPushButton *ButtonAddField, *ButtonDeleteField;
    QTableView* Grid;
    TFieldDefsModel* Model;

    // Binds the frame to the table (not owned) and lists its columns; rows
    // already listed stay.
    void LoadFields(TKVRDataFields* table);
    void SetTypeList(const QString& names);
    void SetTypeListForKind(int kind);
    const QStringList& TypeList() const { return m_typeList; }
    TKVRDataFields* Table() const { return m_table; }

    // Adds a row (and a column) named by the name box; false with the message
    // shown when the name is empty or taken.
    bool AddFieldClick();
    // Hides the current row's column and removes the row.
    void DeleteFieldClick();
    // Sets every row's type to typeName, each change posted.
    void SetAllTypes(const QString& typeName);
    int RowCount() const { return Model->rowCount(); }
    int CurrentRow() const;
    void SetCurrentRow(int row);
    // The column row r stands for (none for rows the table does not have).
    TKVRDataField* RowField(int row) const;
    // Posts a cell edit still open in the grid.
    void PostPendingEdit();
    // Writes row r into its column.
    void PostRow(int row);

private:
    void appendRow(int at, bool visible, const QString& name, const QString& type, int size, int precision,
                   TKVRDataField* column);
    void itemChanged(QStandardItem* item);

    TKVRDataFields* m_table = nullptr;
    int m_nameCounter = 1;
    QString m_defaultType = QStringLiteral("Text");
    int m_defaultSize = 20;
    int m_defaultPrecision = 0;
    bool m_loading = false;
    bool m_posting = false;
    QStringList m_typeList;
};

class TNewDBFile : public QDialog {
    Q_OBJECT
public:
    explicit TNewDBFile(QWidget* parent = nullptr);
    ~TNewDBFile() override;

    // In save mode "Save As"/"Accept" only applies the columns and closes;
    // the caller saves. Off again whenever the form closes.
    bool SaveMode = false;
    // Lists a table's columns for editing. The table is edited as a copy,
    // written back on "&Accept"/"Save &As..." and dropped on "&Close".
    void LoadFields(TKVRDataFields* table);
    void ShowFileType(bool flag);
    void SelectFileTypeByExtension(const QString& extension);
    // The table saved or handed back: the handed table, else the form's own columns.
    TKVRDataFields* Table() const;
    TKVRDataFields* OwnFields() const { return m_own.get(); }
    TRYNOnHelp RYNOnHelp;

    // Saves a table for the form outside save mode (the data module's
    // SaveDataTable); true when saved.
    static std::function<bool(TNewDBFile* Editor, TKVRDataFields* Table)>& SaveDataTable();

    TFrameFieldDefs* FrameFieldDefs;
    QLabel* LabelFileType;
    QComboBox* ComboBoxFileType;
    QPushButton *ButtonAllText, *ButtonSave, *ButtonClose, *ButtonHelp;

    void SaveClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void fileTypeChanged();
    void applyCopy();

    std::unique_ptr<TKVRDataFields> m_own;
    TKVRDataFields* m_handed = nullptr;
    int m_handedCount = 0;
    QString m_extension;
};

class TFormDBEditFields : public QDialog {
    Q_OBJECT
public:
    explicit TFormDBEditFields(QWidget* parent = nullptr);
    // Every posted row changes the table's column at once; there is no cancel.
    void LoadFields(TKVRDataFields* table);
    TRYNOnHelp RYNOnHelp;
    TFrameFieldDefs* FrameFieldDefs;
    QPushButton *ButtonFinished, *ButtonHelp;
    void FinishedClick();
};

class TFormAcessTableNames : public QDialog {
    Q_OBJECT
public:
    explicit TFormAcessTableNames(QWidget* parent = nullptr);
    void SetTableNames(const QStringList& names);
    QString CheckedTableName() const;
    QListWidget* CheckListBoxTables;
    QPushButton *ButtonAccept, *ButtonCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void itemChanged(class QListWidgetItem* item);
    bool m_guard = false;
};
