#pragma once
// The attribute grid: a spreadsheet view of one attribute table, bound both
// ways (the table and its layer know the grid), with its own cell drawing,
// record selection in the row-number column, keyboard rules, row and column
// operations, in-place editing with popup editors, the clipboard with one level
// of undo, and text and HTML export.
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

#include <functional>
#include <memory>

#include "display/KVRDataGridModel.h"
#include "display/KVRDataGridText.h"

class TKVRDataGrid;
class TKVRDataGridPopupForm;
class TKVRDataGridLookupList;
class QCalendarWidget;

// The look of the focused cell; every change repaints the grid.
class TKVRFocusCell {
public:
    explicit TKVRFocusCell(TKVRDataGrid* grid) : m_grid(grid) {}
    bool Boundary() const { return m_boundary; }
    void SetBoundary(bool flag);
    TModelColor BoundaryColor() const { return m_boundaryColor; }
    void SetBoundaryColor(TModelColor c);
    int BoundaryWidth() const { return m_boundaryWidth; }
    // A width of 0 or less is refused ("Value must be greater than 0.") and the old one kept.
    bool SetBoundaryWidth(int w);
    TModelColor Color() const { return m_color; }
    void SetColor(TModelColor c);
    TModelColor TextColor() const { return m_textColor; }
    void SetTextColor(TModelColor c);

private:
    void changed();
    TKVRDataGrid* m_grid;
    bool m_boundary = false;
    TModelColor m_boundaryColor = clRed;
    int m_boundaryWidth = 1;
    TModelColor m_color = clHighlight;
    TModelColor m_textColor = clHighlightText;
};

using TRowChangeEvent = std::function<void(TKVRDataGrid* Sender, bool& Handled, int GridRow, int DataRow)>;
using TColChangeEvent = std::function<void(TKVRDataGrid* Sender, bool& Handled, int GridCol, int DataCol)>;
using TAddColumnEvent =
    std::function<void(TKVRDataGrid* Sender, int& ACol, int& FieldSize, QString& FieldName, int& ColumnType)>;
using TColumnSized = std::function<void(TKVRDataGrid* Sender, int ACol)>;
using TGridNotifyEvent = std::function<void(TKVRDataGrid* Sender)>;
using TEditCellEvent = std::function<void(TKVRDataGrid* Sender, TKVRDataField* AField, int ACol, int ARow)>;
using TShowBlobEvent = std::function<void(TKVRDataGrid* Sender, TKVRDataField* AField, TKVRDataRecord* ARecord, int ACol)>;
using TNewRowEvent = std::function<void(TKVRDataGrid* Sender, TKVRDataRecord* NewRecord)>;
using TKVREditButtonClick = std::function<void(TKVRDataGrid* Sender, TKVRDataField* AField, const QRect& ARect)>;
using TSizeChangedEvent = std::function<void(TKVRDataGrid* Sender, int OldColCount, int OldRowCount)>;
// Kind: 1 insert, 2 update, 3 delete. The grid builds no SQL; the host does.
using TKVRGridSqlEvent = std::function<void(TKVRDataGrid* Sender, TKVRDataRecord* ARecord, int Kind)>;
using TGetPopupEditValue = std::function<void(TKVRDataGrid* Sender, QWidget* AControl, QString& AValue)>;
using TMoveEvent = std::function<void(TKVRDataGrid* Sender, int FromIndex, int ToIndex)>;

// The grid's screen cursors: over the top-left cell, the row-number column and the header row.
enum TGridCursorId { crSheetAll = -25, crSheetRow = -26, crSheetCol = -27 };
QCursor GridCursor(int id);

class TKVRDataGrid : public QTableView {
    Q_OBJECT
public:
    static constexpr int FixedRows = 1;
    static constexpr int FixedCols = 1;
    static constexpr int EditButtonWidth = 13;
    static constexpr int DefaultRowHeight = 17;

    explicit TKVRDataGrid(QWidget* parent = nullptr);
    ~TKVRDataGrid() override;

    // Properties (defaults as constructed).
    bool AlwaysShowEditButton = true;
    int DecimalDigits = 2;
    int DefaultStrFieldSize = 0;
    TColumnFormat HeaderFormat = cfCenterTitles | cfRightJustNumber;
    bool EditReturnDown = false;
    int FloatPrecision = 15;
    bool IsReadOnly = false;
    bool UseDefaultEditors = true;
    TModelColor FixedColor = clBtnFace;

    bool AutoSizeColumns() const { return m_autoSize; }
    void SetAutoSizeColumns(bool flag);
    TModelColor ColorEven() const { return m_model->Look().ColorEven; }
    void SetColorEven(TModelColor c);
    bool ColorEvenRows() const { return m_model->Look().ColorEvenRows; }
    void SetColorEvenRows(bool flag);
    TModelColor Color() const { return m_model->Look().Color; }
    void SetColor(TModelColor c);
    bool Flat() const { return m_flat; }
    void SetFlat(bool flag);
    TFixedDisplay FixedColDisplay() const { return m_model->Look().FixedColDisplay; }
    void SetFixedColDisplay(TFixedDisplay d);
    TFixedDisplay FixedRowDisplay() const { return m_model->Look().FixedRowDisplay; }
    void SetFixedRowDisplay(TFixedDisplay d);
    bool FieldNames() const { return m_model->Look().FieldNames; }
    void SetFieldNames(bool flag);
    bool NumberRows() const { return m_model->Look().NumberRows; }
    void SetNumberRows(bool flag);
    const QString& FileName() const { return m_fileName; }
    void SetFileName(const QString& name);
    TModelColor SelectedColor() const { return m_model->Look().SelectedColor; }
    void SetSelectedColor(TModelColor c);
    TModelColor SelectedText() const { return m_model->Look().SelectedText; }
    void SetSelectedText(TModelColor c);
    TKVRFocusCell& FocusCell() { return m_focusCell; }
    // The first data row shown, the number of data rows shown whole, and moving
    // the view so that a data row is the first shown (as far as the rows allow).
    int TopRow() const;
    int VisibleRowCount() const;
    void SetTopRow(int dataRow);
    int LeftCol() const;
    void SetLeftCol(int gridCol);

    // Events.
    TRowChangeEvent OnAddRow, OnClearRow, OnDeleteRow;
    TColChangeEvent OnDeleteCol;
    TAddColumnEvent OnAddCol;
    TColumnSized OnColumnSized;
    TGridNotifyEvent OnCopy, OnPaste, OnUndo, OnPrint, OnSetDataFields, OnTopLeftChanged, OnDataError;
    TEditCellEvent OnEditCell;
    TShowBlobEvent OnShowBlob;
    TNewRowEvent OnNewRow;
    TKVREditButtonClick OnEditBtnClick;
    TKVRRecordEvent OnRecordChanged;
    TSizeChangedEvent OnSizeChanged;
    TKVRGridSqlEvent OnSQLInsert, OnSQLUpdate, OnSQLDelete, OnSQLSelect;
    TGetPopupEditValue OnGetPopupEditValue;
    TMoveEvent OnRowMoved, OnColumnMoved;

    // Binding.
    void SetDataFields(TKVRDataFields* table);
    TKVRDataFields* GetDataFields(); // makes a scratch table when none is bound
    TKVRDataFields* BoundTable() const { return m_model->Table(); }
    bool OwnsTable() const { return m_scratch != nullptr && m_scratch.get() == m_model->Table(); }
    TKVRShapeList* TableOwner() const { return m_tableOwner; }
    TKVRDataGridModel* GridModel() const { return m_model; }
    void BeginUpdate();
    void EndUpdate();

    // Cells and records.
    TKVRDataField* CurrentField();
    TKVRDataRecord* CurrentRecord() const;
    TKVRRecords* ShownRecords() { return m_model->ShownRecords(); }
    TKVRDataRecord* Locate(const QString& KeyFields, const QVariant& KeyValues, bool Partial);
    void GotoRow(int dataRow);
    void ScrollToRow(int dataRow);
    void SelectAllRecords();
    int DataRow() const; // current data row, -1 without one
    int DataCol() const;
    // The cell selection as a block (data coordinates).
    TGridRect SelectionRect() const;
    void SelectRect(const TGridRect& rect);
    int RowCount() const { return m_model->rowCount() + FixedRows; }
    int ColCount() const { return m_model->columnCount() + FixedCols; }

    // Row operations (grid rows count the header row as row 0). A row added
    // becomes current; false when none was (a filtered table takes no new row,
    // and says so; OnAddRow may refuse).
    bool AppendRow();
    bool NewRow();
    void InsertRows();
    bool InsertRowAt(int gridRow);
    int DeleteRowAt(int gridRow);
    int DeleteSelectedRows();
    void ClearRow(int gridRow);
    void ClearSelectedRows();
    void ClearAllRecords();

    // Editing.
    void EditCell();
    bool PostEdit();
    void EndEdit(bool fire);
    void CancelEdit();
    bool IsEditing() const { return m_editor != nullptr; }
    QLineEdit* Editor() const { return m_editor; }
    int EditState() const { return m_editState; }
    bool HasEditButton(int dataCol) const;
    QRect EditButtonRect(const QModelIndex& index) const;
    // Opens the built-in editor of the current column or fires OnEditBtnClick.
    void EditButtonClick();
    TKVRDataGridPopupForm* PopupForm() const { return m_popup.get(); }
    void HidePopup();
    // The typing rule for one key in the open editor; true when it decided.
    bool TypeKey(QChar key);

    // Clipboard and undo.
    QString CopyToClipboard();
    QString CutToClipboard();
    void PasteFromClipboard();
    void PasteText(const TGridRect& rect, const QString& text);
    // Puts back exactly the cells last saved (by a copy, cut, paste or edit),
    // in the records they were saved from; the values it replaces become the
    // saved cells, so a second Undo redoes. Nothing once the rows or the table
    // changed since (rows added, deleted, moved, filtered or sorted, columns
    // changed, another table bound): the saved undo has ended.
    void Undo();
    bool CanUndo() const;
    const QString& SavedText() const { return m_savedText; }
    void TakeUndoSnapshot();

    // Columns.
    void AddColumn();
    void InsertColumn(int ACol, int FieldSize, int ColumnType, const QString& FieldName);
    void AppendColumn(int FieldSize, const QString& FieldName, int ColumnType);
    void DeleteColumn(int gridCol);

    // Export.
    bool SaveToTextFile(const QString& fileName);
    bool SaveToHtmlFile(const QString& fileName);
    QString BuildHtml(const QString& title);

    // Drawing helpers (the delegate).
    int WWWidth() const { return m_wwWidth; }
    void NoteWantedWidth(int column, int width);
    void NoteDrawFailure(const QString& message);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TKVRDataGridDelegate;
    friend class TKVRFocusCell;
    void unbind();
    bool insertRow(int gridRow, bool quiet);
    bool appendRow(bool quiet);
    void releasedBy(TKVRDataFields* table);
    void makeScratch();
    void setupColumns();
    bool handleNavigationKey(QKeyEvent* event);
    void headerRowPress(int row, Qt::KeyboardModifiers mods);
    void extendRecordSelection(int fromRow, int toRow);
    void dragScrollStep();
    void applyWantedWidths();
    void recalcLayerExtent();
    void removeBlankLastRow();
    void moveRecordsFromHeader(int logical, int oldVisual, int newVisual);
    void moveColumnsFromHeader(int logical, int oldVisual, int newVisual);
    void openEditor(bool selectAll);
    void showCalendar();
    void showLookupList();
    void placePopup(QWidget* content);
    bool isBlankRecord(TKVRDataRecord* r) const;
    void commitPlaceholderIfTyped();

    TKVRDataGridModel* m_model;
    std::unique_ptr<TKVRDataFields> m_scratch;
    TKVRShapeList* m_tableOwner = nullptr;
    TKVRFocusCell m_focusCell;
    bool m_autoSize = false;
    bool m_flat = false;
    bool m_binding = false;
    bool m_autoSizing = false;
    bool m_undoMode = false;
    bool m_buttonPressed = false;
    int m_editState = 0;
    int m_anchorRow = -1;
    int m_dragStartRow = -1;
    int m_dragRow = -1;
    int m_dragDirection = 0;
    int m_wwWidth = 0;
    QString m_fileName;
    QString m_savedText;
    TGridRect m_savedRect;
    // The one level of undo: cells with the texts to put back, and what the
    // table looked like when they were saved.
    struct TSavedCell {
        int Row;
        TKVRDataRecord* Record;
        std::uint64_t RecordID;
        TKVRDataField* Field;
        QString Text;
    };
    struct TSavedUndo {
        TKVRDataFields* Table = nullptr;
        std::uint64_t Structure = 0;
        int Rows = 0;
        std::vector<TSavedCell> Cells;
    } m_undo;
    void saveUndo(const std::vector<TGridCell>& cells, const TGridRect& rect);
    void endUndo();
    // The record of the current row, followed through resets of the rows (a
    // filter, a sort): the current cell stays on it while it is shown.
    TKVRDataRecord* m_currentRecord = nullptr;
    std::uint64_t m_currentRecordID = 0;
    int m_currentColumn = 0;
    void followCurrentRecord();
    QPointer<QLineEdit> m_editor;
    std::unique_ptr<TKVRDataGridPopupForm> m_popup;
    QTimer m_dragTimer;
    std::vector<int> m_wantedWidths;
    QString m_drawFailure;
    bool m_drawFailureReported = false;
};

// Draws the grid's cells: colours, focus boundary, edit buttons, blob pictures,
// clipped texts with "...", and widths wanted by auto-size.
class TKVRDataGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TKVRDataGridDelegate(TKVRDataGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    TKVRDataGrid* m_grid;
};

// Draws an edit button (fill, frame unless flat, pressed frame, glyph by EditButton).
void DrawEditButton(QPainter& painter, const QRect& button, int editButton, bool flat, bool pressed, const QColor& fill);
// The pictures shown in memo and graphic cells.
const QPixmap& MemoBitmap();
const QPixmap& GraphicBitmap();
