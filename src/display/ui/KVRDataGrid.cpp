/*
 * Shows a table of records in a Qt table view and handles its painting, selection, editing,
 * clipboard, undo, and row and column changes. A bound table, or an empty scratch table when none
 * is bound, sits behind the model. Keys, mouse and header events end in a few shared methods such
 * as insertRow(), PostEdit() and setCurrentIndex(). Larger changes run between BeginUpdate() and
 * EndUpdate(), after which a model reset restores the widths and the current record and checks the
 * saved undo. Grid rows and columns count the fixed ones; data rows and columns do not.
 */
#include "display/ui/KVRDataGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

#include "display/KVRDataGridEditing.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRDataGridPopup.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/GridRelease.h"

// ---------------------------------------------------------------------------
// Pictures and cursors

namespace {
// Draws a 16 by 14 cell picture: a sheet with three lines of writing at y = 4, 7 and 10 for a
// memo, otherwise a small landscape with a sun.
QPixmap MakeBlobPicture(bool memo) {
    QPixmap pm(16, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.setBrush(memo ? QColor(255, 255, 224) : QColor(224, 240, 255));
    p.drawRect(1, 1, 13, 11);
    if (memo) {
        for (int y = 4; y <= 10; y += 3) p.drawLine(3, y, 12, y);
    } else {
        p.setBrush(QColor(0, 128, 0));
        p.drawPolygon(QPolygon({QPoint(2, 11), QPoint(6, 6), QPoint(9, 9), QPoint(11, 7), QPoint(13, 11)}));
        p.setBrush(QColor(255, 200, 0));
        p.drawEllipse(QPoint(10, 4), 1, 1);
    }
    return pm;
}

// A small sheet with the part the cursor stands for darkened.
QCursor MakeSheetCursor(int id) {
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(4, 4, 14, 14);
    p.setBrush(Qt::black);
    // The darkened part is the 4 by 4 corner for the whole sheet, the left strip for a row and the
    // top strip for a column.
    if (id == crSheetAll) p.drawRect(4, 4, 4, 4);
    if (id == crSheetRow) p.drawRect(4, 4, 4, 14);
    if (id == crSheetCol) p.drawRect(4, 4, 14, 4);
    // The line runs from the hot spot at (0, 0) to the sheet, so the outer tip is the point that
    // clicks.
    p.drawLine(0, 0, 5, 5);
    return QCursor(pm, 0, 0);
}
} // namespace

const QPixmap& MemoBitmap() {
    // Made on the first call and then kept. A pixmap needs a running GUI application, so this
    // could not be a global built at program start.
    static const QPixmap pm = MakeBlobPicture(true);
    return pm;
}

const QPixmap& GraphicBitmap() {
    static const QPixmap pm = MakeBlobPicture(false);
    return pm;
}

QCursor GridCursor(int id) {
    static const QCursor all = MakeSheetCursor(crSheetAll), row = MakeSheetCursor(crSheetRow),
                         col = MakeSheetCursor(crSheetCol);
    // An id outside these three gets the plain arrow.
    switch (id) {
    case crSheetAll: return all;
    case crSheetRow: return row;
    case crSheetCol: return col;
    default: return QCursor(Qt::ArrowCursor);
    }
}

// Kind 3 draws one triangle pointing down, kind 4 an up and down pair, and any other value the
// text "...". For a button centred at (100, 10), kind 3 spans (97, 9), (103, 9) and (100, 12). The
// painter is saved and restored, so the caller's pen and brush survive.
void DrawEditButton(QPainter& painter, const QRect& button, int editButton, bool flat, bool pressed, const QColor& fill) {
    painter.save();
    painter.fillRect(button, fill);
    if (!flat) {
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        // QPainter draws a one-pixel outline one pixel wider and higher than the rectangle it
        // gets, so the rectangle is shrunk by one to keep the line inside the button. The pressed
        // frame below sits one pixel further in.
        painter.drawRect(button.adjusted(0, 0, -1, -1));
    }
    if (pressed) {
        painter.setPen(QPen(QApplication::palette().color(QPalette::Highlight), 1));
        painter.drawRect(button.adjusted(1, 1, -2, -2));
    }
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    const QPoint c = button.center();
    if (editButton == 3) {
        painter.drawPolygon(QPolygon({QPoint(c.x() - 3, c.y() - 1), QPoint(c.x() + 3, c.y() - 1), QPoint(c.x(), c.y() + 2)}));
    } else if (editButton == 4) {
        painter.drawPolygon(QPolygon({QPoint(c.x() - 3, c.y() - 2), QPoint(c.x() + 3, c.y() - 2), QPoint(c.x(), c.y() - 5)}));
        painter.drawPolygon(QPolygon({QPoint(c.x() - 3, c.y() + 2), QPoint(c.x() + 3, c.y() + 2), QPoint(c.x(), c.y() + 5)}));
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.drawText(button, Qt::AlignCenter, QStringLiteral("..."));
    }
    painter.restore();
}

// ---------------------------------------------------------------------------
// Focus cell

void TKVRFocusCell::changed() {
    if (m_grid) m_grid->viewport()->update();
}
void TKVRFocusCell::SetBoundary(bool flag) { m_boundary = flag; changed(); }
void TKVRFocusCell::SetBoundaryColor(TModelColor c) { m_boundaryColor = c; changed(); }
// A width of zero or less is reported and refused, and the old width stays; the delegate relies on
// a positive width for its pen.
bool TKVRFocusCell::SetBoundaryWidth(int w) {
    if (w <= 0) {
        ReportError(QStringLiteral("Value must be greater than 0."));
        return false;
    }
    m_boundaryWidth = w;
    changed();
    return true;
}
void TKVRFocusCell::SetColor(TModelColor c) { m_color = c; changed(); }
void TKVRFocusCell::SetTextColor(TModelColor c) { m_textColor = c; changed(); }

// ---------------------------------------------------------------------------
// Construction and binding

TKVRDataGrid::TKVRDataGrid(QWidget* parent)
    : QTableView(parent), m_model(new TKVRDataGridModel(this)), m_focusCell(this) {
    // The hooks are filled by the first grid made and take the grid as an argument, so one pair
    // serves every grid.
    if (!GridBinder()) GridBinder() = [](TKVRDataGrid* g, TKVRDataFields* t) { g->SetDataFields(t); };
    if (!GridReleaser()) GridReleaser() = [](TKVRDataGrid* g, TKVRDataFields* t) { g->releasedBy(t); };
    setModel(m_model);
    setItemDelegate(new TKVRDataGridDelegate(this));
    // The view starts no edit by itself. openEditor() forces one, which keeps read-only checks,
    // typing rules and the edit state in this class.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setAutoScroll(false); // the grid scrolls a record drag itself
    setTabKeyNavigation(true);
    verticalHeader()->setDefaultSectionSize(DefaultRowHeight);
    verticalHeader()->setMinimumSectionSize(12);
    verticalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // The width of "WW" in the grid's font is the padding that auto-size adds to a cell's text;
    // changeEvent() measures it again for a new font.
    m_wwWidth = fontMetrics().horizontalAdvance(QStringLiteral("WW"));
    // Mouse events of a header arrive at its viewport, so the filter has to sit there and not on
    // the header itself.
    verticalHeader()->viewport()->installEventFilter(this);
    horizontalHeader()->viewport()->installEventFilter(this);
    verticalHeader()->viewport()->setCursor(GridCursor(crSheetRow));
    horizontalHeader()->viewport()->setCursor(GridCursor(crSheetCol));
    // The first button found is the table view's corner button. Its own connection, which selects
    // all cells, is cut so that a click selects records instead.
    if (auto* corner = findChild<QAbstractButton*>()) {
        corner->setCursor(GridCursor(crSheetAll));
        corner->disconnect();
        connect(corner, &QAbstractButton::clicked, this, [this] { SelectAllRecords(); });
    }
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int newSize) {
        // Widths set by the code itself must not count as the user's choice, or setupColumns()
        // would bring them back after each reset.
        if (m_autoSizing || m_binding) return;
        if (TKVRDataField* f = m_model->FieldAt(column)) {
            f->UserSized = true;
            f->ColumnWidth = newSize;
        }
        if (OnColumnSized) OnColumnSized(this, column + FixedCols);
    });
    connect(verticalHeader(), &QHeaderView::sectionMoved, this, &TKVRDataGrid::moveRecordsFromHeader);
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, &TKVRDataGrid::moveColumnsFromHeader);
    // The popup is placed at a fixed spot on the screen and would be left behind by the scrolled
    // cell, so scrolling hides it.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        HidePopup();
        if (OnTopLeftChanged) OnTopLeftChanged(this);
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        HidePopup();
        if (OnTopLeftChanged) OnTopLeftChanged(this);
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, &TKVRDataGrid::setupColumns);
    // The view drops its current cell on a reset; it comes back on the record
    // it stood on, wherever that record now is.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (currentIndex().isValid()) m_currentColumn = currentIndex().column();
    });
    // Slots run in the order they were connected. setModel() above connected the view's own reset
    // first, so the current cell set by followCurrentRecord() is not dropped again, and the
    // columns already have their widths when it scrolls.
    connect(m_model, &QAbstractItemModel::modelReset, this, &TKVRDataGrid::followCurrentRecord);
    // A change of the rows or of the columns ends the saved undo for good,
    // even when a later change (a filter going off again) puts the rows back.
    const auto checkUndo = [this] {
        if (!CanUndo()) endUndo();
    };
    connect(m_model, &QAbstractItemModel::modelReset, this, checkUndo);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, checkUndo);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, checkUndo);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, checkUndo);
    // The handler is looked up at each call, so one assigned after construction still takes
    // effect.
    m_model->OnRecordChanged = [this](void* sender, TKVRDataRecord* r) {
        if (OnRecordChanged) OnRecordChanged(sender, r);
    };
    // One row per tick gives at most 20 rows a second while a drag is held outside the row header.
    m_dragTimer.setInterval(50);
    connect(&m_dragTimer, &QTimer::timeout, this, &TKVRDataGrid::dragScrollStep);
    SetColor(clWindow);
    makeScratch();
}

TKVRDataGrid::~TKVRDataGrid() {
    m_popup.reset();
    // Stays set to the end, so that unlinking the table can not run releasedBy(), and the resets
    // caused below do not look for the current record.
    m_binding = true;
    unbind();
    m_model->SetTable(nullptr);
}

// Gives the grid an empty table of its own, with the column count the model reports but at least
// one. The fields and the grid link are in place before the model gets to see the table.
void TKVRDataGrid::makeScratch() {
    const int columns = std::max(1, m_model->FieldColumnCount());
    m_scratch = std::make_unique<TKVRDataFields>();
    m_scratch->SetFieldCount(columns);
    m_scratch->SetGrid(this);
    m_tableOwner = nullptr;
    m_model->SetTable(m_scratch.get());
}

// Cuts the links between the grid and its present table. A scratch table is taken from the model
// and freed here, in that order. A bound table stays in the model, so each caller must set another
// table, or null, straight afterwards.
void TKVRDataGrid::unbind() {
    TKVRDataFields* old = m_model->Table();
    if (!old) return;
    if (m_tableOwner) {
        m_tableOwner->OnRepaintGrid = nullptr;
        m_tableOwner->OnShowGridRow = nullptr;
    }
    // The link is cleared only while it still names this grid, since another grid may have taken
    // the table over.
    if (old->Grid() == this) old->SetGrid(nullptr);
    if (m_scratch && old == m_scratch.get()) {
        m_model->SetTable(nullptr);
        m_scratch.reset();
    }
    m_tableOwner = nullptr;
}

void TKVRDataGrid::releasedBy(TKVRDataFields* table) {
    // The table unlinked itself (it is being destroyed, or its layer closes).
    if (m_binding || table != m_model->Table()) return;
    // Guards against a second entry while the links are taken down. The saved undo cells and the
    // current record point into the table being let go, so they are dropped before the model loses
    // it. The scratch table comes last, once binding is allowed again.
    m_binding = true;
    endUndo();
    m_currentRecord = nullptr;
    if (m_editor) closeEditor(m_editor, QAbstractItemDelegate::NoHint);
    m_editor = nullptr;
    HidePopup();
    if (m_tableOwner) {
        m_tableOwner->OnRepaintGrid = nullptr;
        m_tableOwner->OnShowGridRow = nullptr;
    }
    m_tableOwner = nullptr;
    m_model->SetTable(nullptr);
    m_binding = false;
    makeScratch();
}

// Binds another table, or a fresh scratch table for null. Binding the table already shown does
// nothing, and calls made while a binding is under way are ignored. The editor, popup, undo and
// selected records belong to the old table and go first; links to the new one follow;
// OnSetDataFields fires last, when the grid is ready for use.
void TKVRDataGrid::SetDataFields(TKVRDataFields* table) {
    if (m_binding) return;
    if (table && table == m_model->Table()) return;
    m_binding = true;
    m_editState = 0;
    endUndo();
    m_currentRecord = nullptr;
    if (m_editor) closeEditor(m_editor, QAbstractItemDelegate::NoHint);
    m_editor = nullptr;
    HidePopup();
    // With auto-size on, columns start at 40 pixels, and applyWantedWidths() widens them from
    // there to fit the text painted.
    if (m_autoSize) horizontalHeader()->setDefaultSectionSize(40);
    unbind();
    m_model->ClearSelectedRecords();
    if (!table) {
        m_binding = false;
        makeScratch();
        if (OnSetDataFields) OnSetDataFields(this);
        return;
    }
    // A table without fields gets one, so that there is a column to show.
    if (table->FieldCount() == 0) table->NewField();
    m_tableOwner = table->Owner();
    m_model->SetTable(table);
    table->SetGrid(this); // also the owning layer's grid link
    if (m_tableOwner) {
        m_tableOwner->OnRepaintGrid = [this](TKVRShapeList*) { viewport()->update(); };
        // Scrolls only when the row is out of view. With top row 10 and 20 rows visible, rows 10
        // to 29 leave the view alone, while row 30 becomes the new top row.
        m_tableOwner->OnShowGridRow = [this](TKVRShapeList*, int row) {
            const int top = TopRow();
            if (row < top || row >= top + VisibleRowCount()) SetTopRow(row);
        };
    }
    m_binding = false;
    setupColumns();
    // m_currentRecord was cleared above, so the reset restored no current cell and the first one
    // is chosen here.
    if (m_model->rowCount() > 0 && m_model->columnCount() > 0) setCurrentIndex(m_model->index(0, 0));
    scrollToTop();
    if (OnSetDataFields) OnSetDataFields(this);
}

TKVRDataFields* TKVRDataGrid::GetDataFields() {
    // Callers use the result without a null check, so a missing table is replaced by a scratch
    // one.
    if (!m_model->Table()) makeScratch();
    return m_model->Table();
}

void TKVRDataGrid::setupColumns() {
    // Each setColumnWidth() raises sectionResized; the flag keeps that handler from recording the
    // width as a new choice of the user. Only fields the user has sized are set here.
    m_autoSizing = true;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        TKVRDataField* f = m_model->FieldAt(c);
        if (f && f->UserSized && f->ColumnWidth > 0) setColumnWidth(c, f->ColumnWidth);
    }
    m_autoSizing = false;
}

// Opens a batch in the model and also stops the widget's painting. Each call needs its
// EndUpdate().
void TKVRDataGrid::BeginUpdate() {
    m_model->BeginUpdate();
    setUpdatesEnabled(false);
}

void TKVRDataGrid::EndUpdate() {
    // Read before the model ends its batch, because the reset that follows invalidates the current
    // index. If the cell was on row 9 and only 6 rows remain, the clamp gives row 5; with no
    // current cell before, -1 gives row 0.
    const QModelIndex current = currentIndex();
    const int row = current.row(), column = current.column();
    m_model->EndUpdate();
    setUpdatesEnabled(true);
    // The current record came back where it now is; otherwise the current
    // cell stays at its row and column, as far as the rows go.
    if (!m_model->InBatch() && !currentIndex().isValid() && m_model->rowCount() > 0 && m_model->columnCount() > 0)
        setCurrentIndex(m_model->index(std::clamp(row, 0, m_model->rowCount() - 1),
                                       std::clamp(column, 0, m_model->columnCount() - 1)));
    viewport()->update();
}

// ---------------------------------------------------------------------------
// Properties

void TKVRDataGrid::SetAutoSizeColumns(bool flag) { m_autoSize = flag; viewport()->update(); }
void TKVRDataGrid::SetColorEven(TModelColor c) { m_model->Look().ColorEven = c; m_model->LookChanged(); }
void TKVRDataGrid::SetColorEvenRows(bool flag) { m_model->Look().ColorEvenRows = flag; m_model->LookChanged(); }
void TKVRDataGrid::SetColor(TModelColor c) {
    m_model->Look().Color = c;
    QPalette p = palette();
    // The area below the last row is painted by the view from the palette's base colour, so the
    // palette follows the grid's colour.
    p.setColor(QPalette::Base, GridColor(c));
    setPalette(p);
    m_model->LookChanged();
}
void TKVRDataGrid::SetFlat(bool flag) {
    m_flat = flag;
    setFrameShape(flag ? QFrame::Box : QFrame::StyledPanel);
    viewport()->update();
}
void TKVRDataGrid::SetFixedColDisplay(TFixedDisplay d) { m_model->Look().FixedColDisplay = d; m_model->LookChanged(); }
void TKVRDataGrid::SetFixedRowDisplay(TFixedDisplay d) { m_model->Look().FixedRowDisplay = d; m_model->LookChanged(); }
void TKVRDataGrid::SetFieldNames(bool flag) { m_model->Look().FieldNames = flag; m_model->LookChanged(); }
void TKVRDataGrid::SetNumberRows(bool flag) { m_model->Look().NumberRows = flag; m_model->LookChanged(); }
void TKVRDataGrid::SetFileName(const QString& name) { m_fileName = name; viewport()->update(); }
void TKVRDataGrid::SetSelectedColor(TModelColor c) { m_model->Look().SelectedColor = c; m_model->LookChanged(); }
void TKVRDataGrid::SetSelectedText(TModelColor c) { m_model->Look().SelectedText = c; m_model->LookChanged(); }

// rowAt() gives -1 when there is no row at the top edge, and that becomes 0.
int TKVRDataGrid::TopRow() const { return std::max(0, rowAt(0)); }

int TKVRDataGrid::VisibleRowCount() const {
    const int height = viewport()->height();
    int count = 0;
    for (int r = TopRow(); r < m_model->rowCount(); ++r) {
        // A row cut off by the lower edge does not count. With a viewport 100 high and rows of 18,
        // five rows end at 90 and the sixth would end at 108, so the result is 5.
        if (rowViewportPosition(r) + rowHeight(r) > height) break;
        ++count;
    }
    return count;
}

void TKVRDataGrid::SetTopRow(int dataRow) {
    if (dataRow < 0 || dataRow >= m_model->rowCount()) return;
    // Aims at the leftmost column in view, so that the grid does not jump sideways to another
    // column.
    scrollTo(m_model->index(dataRow, std::max(0, columnAt(0))), QAbstractItemView::PositionAtTop);
}

int TKVRDataGrid::LeftCol() const { return columnAt(0) + FixedCols; }
void TKVRDataGrid::SetLeftCol(int gridCol) {
    const int c = gridCol - FixedCols;
    // The column's position is relative to the scrolled view, so the offset is added back. A
    // column shown at 180 with the view scrolled by 120 gives 300, which fits the bar because
    // horizontal scrolling is per pixel.
    if (c >= 0 && c < m_model->columnCount()) horizontalScrollBar()->setValue(columnViewportPosition(c) + horizontalOffset());
}

// ---------------------------------------------------------------------------
// Cells and records

int TKVRDataGrid::DataRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }
int TKVRDataGrid::DataCol() const { return currentIndex().isValid() ? currentIndex().column() : -1; }

// More than a getter: without a current cell it makes the first one current, and it moves the
// table to the current record. Null comes back when there are no columns.
TKVRDataField* TKVRDataGrid::CurrentField() {
    if (m_model->columnCount() == 0) return nullptr;
    QModelIndex current = currentIndex();
    if (!current.isValid()) {
        current = m_model->index(0, 0);
        setCurrentIndex(current);
    }
    if (TKVRDataFields* t = m_model->Table())
        if (current.row() < t->RecordCount()) t->GoToRecord(current.row());
    return m_model->FieldAt(current.column());
}

TKVRDataRecord* TKVRDataGrid::CurrentRecord() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? m_model->RecordAt(current.row()) : nullptr;
}

TKVRDataRecord* TKVRDataGrid::Locate(const QString& KeyFields, const QVariant& KeyValues, bool Partial) {
    TKVRRecords* records = ShownRecords();
    // The search itself is done by the shown records. A record found without a row in the model is
    // still returned, but then the current cell stays where it is.
    TKVRDataRecord* found = records->Locate(KeyFields, KeyValues, Partial);
    if (!found) return nullptr;
    const int row = m_model->RowOf(found);
    if (row >= 0) {
        const int column = std::max(0, DataCol());
        setCurrentIndex(m_model->index(row, column));
        scrollTo(m_model->index(row, column), QAbstractItemView::PositionAtTop);
    }
    return found;
}

void TKVRDataGrid::GotoRow(int dataRow) {
    if (dataRow < 0 || dataRow >= m_model->rowCount()) return;
    setCurrentIndex(m_model->index(dataRow, std::max(0, DataCol())));
    ScrollToRow(dataRow);
}

void TKVRDataGrid::ScrollToRow(int dataRow) {
    if (dataRow < 0 || dataRow >= m_model->rowCount()) return;
    scrollTo(m_model->index(dataRow, std::max(0, columnAt(0))), QAbstractItemView::EnsureVisible);
    viewport()->update();
}

void TKVRDataGrid::SelectAllRecords() {
    m_model->SelectAllRecords();
    viewport()->update();
}

// Returns the smallest rectangle around the selected ranges: ranges over rows 2 to 3 and 6 to 7
// give Top 2 and Bottom 7. With nothing selected it is the current cell alone, and without a
// current cell a default rectangle, which callers test with IsEmpty().
TGridRect TKVRDataGrid::SelectionRect() const {
    TGridRect rect;
    const QItemSelection selection = selectionModel() ? selectionModel()->selection() : QItemSelection();
    if (selection.isEmpty()) {
        const QModelIndex c = currentIndex();
        if (c.isValid()) rect = {c.column(), c.row(), c.column(), c.row()};
        return rect;
    }
    rect = {INT_MAX, INT_MAX, -1, -1};
    for (const QItemSelectionRange& r : selection) {
        rect.Left = std::min(rect.Left, r.left());
        rect.Top = std::min(rect.Top, r.top());
        rect.Right = std::max(rect.Right, r.right());
        rect.Bottom = std::max(rect.Bottom, r.bottom());
    }
    return rect;
}

void TKVRDataGrid::SelectRect(const TGridRect& rect) {
    if (rect.IsEmpty() || m_model->columnCount() == 0) return;
    // The rectangle is cut to the cells that exist: with 10 rows, 8 to 14 becomes 8 to 9.
    const int top = std::clamp(rect.Top, 0, m_model->rowCount() - 1);
    const int bottom = std::clamp(rect.Bottom, top, m_model->rowCount() - 1);
    const int left = std::clamp(rect.Left, 0, m_model->columnCount() - 1);
    const int right = std::clamp(rect.Right, left, m_model->columnCount() - 1);
    // The current cell moves without touching the selection, because the view's own
    // setCurrentIndex() would select just that one cell.
    selectionModel()->setCurrentIndex(m_model->index(top, left), QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(m_model->index(top, left), m_model->index(bottom, right)),
                             QItemSelectionModel::ClearAndSelect);
}

// ---------------------------------------------------------------------------
// Row operations

bool TKVRDataGrid::InsertRowAt(int gridRow) { return insertRow(gridRow, false); }

// Adds one record and makes its row current. The order is OnAddRow, then the append if the handler
// added nothing, then OnSQLInsert, and last the move to the row asked for. False means no row was
// added, or the handler bound another table. With quiet set, the filter message is left out, as
// the navigation keys need.
bool TKVRDataGrid::insertRow(int gridRow, bool quiet) {
    TKVRDataFields* table = GetDataFields();
    if (table->Records()->Filtered()) {
        // A new record is empty and would not pass the filter: it would never show.
        if (!quiet)
            ReportError(QStringLiteral("A record can not be added while a filter is on: the new record would not pass "
                                       "the filter.  Turn the filter off to add records."),
                        TMessageKind::mkInformation);
        return false;
    }
    const int oldRows = RowCount();
    const int column = std::max(0, DataCol());
    // The new row becomes the current row, in view.
    const auto showRow = [this, column](int row) {
        if (row < 0 || row >= m_model->rowCount()) return;
        setCurrentIndex(m_model->index(row, std::min(column, std::max(0, m_model->columnCount() - 1))));
        ScrollToRow(row);
    };
    const int before = table->RecordCount();
    bool handled = false;
    if (OnAddRow) OnAddRow(this, handled, gridRow, gridRow - FixedRows);
    if (BoundTable() != table) return false; // the handler bound another table
    if (handled) {
        // The handler made the row itself, or refused it (and said why).
        if (table->RecordCount() <= before) return false;
        showRow(m_model->RowOf(table->Records()->LastRecord()));
        return true;
    }
    // The row count grows by one: an empty record joins the table unless the
    // handler already added the row's record (a layer's new point).
    TKVRDataRecord* added = nullptr;
    if (table->RecordCount() > before) {
        added = table->Records()->LastRecord();
    } else {
        if (OnSizeChanged) OnSizeChanged(this, ColCount(), oldRows);
        table->AppendRecord();
        added = table->Records()->LastRecord();
        if (table->RecordCount() <= before) return false;
    }
    // The last argument differs by operation: 1 for an insert here, 2 for an update in PostEdit()
    // and 3 for a delete in DeleteRowAt().
    if (OnSQLInsert) OnSQLInsert(this, added, 1);
    // The new record moves from the end to the row asked for.
    const int at = gridRow - FixedRows;
    const int last = table->RecordCount() - 1;
    // With five records and data row 2 asked for, the new record lands at index 5 and moves to 2.
    // An appended row is already in place. The record is compared again because the handler just
    // called may have changed the table.
    if (at >= 0 && at < last && table->Records()->GetRecord(last) == added) {
        m_model->BeginUpdate();
        table->Records()->MoveRecord(last, at);
        m_model->EndUpdate();
    }
    showRow(m_model->RowOf(added));
    if (!m_model->InBatch()) viewport()->update();
    return true;
}

bool TKVRDataGrid::AppendRow() { return appendRow(false); }

bool TKVRDataGrid::appendRow(bool quiet) {
    if (!insertRow(GetDataFields()->RecordCount() + FixedRows, quiet)) return false;
    // State 1 marks a new row not yet typed in. Until it returns to 0, Escape goes to CancelEdit()
    // and not to the window.
    m_editState = 1;
    return true;
}

bool TKVRDataGrid::NewRow() {
    if (!AppendRow()) return false;
    // Rows added by the navigation keys go through appendRow() and do not raise this event.
    if (OnNewRow) OnNewRow(this, GetDataFields()->Records()->LastRecord());
    return true;
}

void TKVRDataGrid::InsertRows() {
    TKVRDataFields* table = GetDataFields();
    if (!m_model->SelectedRecords().empty()) {
        // Works on a copy of the selection and looks up each record's index again, since every
        // insert shifts the rows below. With records 1 and 3 chosen, the first insert pushes the
        // second record to 4, and its new row goes in there.
        const std::vector<TKVRDataRecord*> chosen = m_model->SelectedRecords();
        for (TKVRDataRecord* r : chosen) {
            const int row = table->Records()->IndexOf(r);
            if (row >= 0 && !InsertRowAt(row + FixedRows)) break;
        }
    } else {
        const TGridRect rect = SelectionRect();
        // Without selected records, as many rows are added as the cell selection covers, at its
        // top. The first refusal ends the loop, so the filter message appears once.
        const int count = rect.IsEmpty() ? 1 : rect.Bottom - rect.Top + 1;
        for (int i = 0; i < count; ++i)
            if (!InsertRowAt(std::max(0, rect.Top) + FixedRows)) break;
    }
    viewport()->update();
}

// Returns how many records went. A handler that does the work itself may remove none or several,
// so then the count is the difference in the table's size.
int TKVRDataGrid::DeleteRowAt(int gridRow) {
    if (gridRow < FixedRows) return 0;
    TKVRDataFields* table = GetDataFields();
    bool handled = false;
    const int before = table->RecordCount();
    if (OnDeleteRow) OnDeleteRow(this, handled, gridRow, gridRow - FixedRows);
    if (handled) return before - table->RecordCount();
    TKVRDataRecord* record = table->Records()->GetRecord(gridRow - FixedRows);
    if (!record) return 0;
    // Raised while the record is still in the table, so the handler can read its values.
    if (OnSQLDelete) OnSQLDelete(this, record, 3);
    table->DeleteRecord(gridRow - FixedRows);
    // The table hands the record back; freeing it frees its shape too.
    delete record;
    if (!m_model->InBatch()) viewport()->update();
    return 1;
}

// Deletes the selected records, or else the rows of the cell selection, in one batch, and returns
// the number deleted. Column and rectangle are read first, since the batch's end changes the
// selection.
int TKVRDataGrid::DeleteSelectedRows() {
    if (m_editor) CancelEdit();
    TKVRDataFields* table = GetDataFields();
    int deleted = 0;
    const int column = std::max(0, DataCol());
    const TGridRect rect = SelectionRect();
    BeginUpdate();
    if (!m_model->SelectedRecords().empty()) {
        const std::vector<TKVRDataRecord*> chosen = m_model->SelectedRecords();
        // Runs from the last record to the first, so that a deletion does not shift the rows still
        // to come. The rectangle below does the same: rows 2 to 4 go as 4, 3, 2.
        for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
            const int row = table->Records()->IndexOf(*it);
            if (row >= 0) deleted += DeleteRowAt(row + FixedRows);
        }
    } else if (!rect.IsEmpty()) {
        for (int r = std::min(rect.Bottom, table->RecordCount() - 1); r >= rect.Top; --r) deleted += DeleteRowAt(r + FixedRows);
    }
    m_model->ClearSelectedRecords();
    EndUpdate();
    if (m_model->rowCount() > 0 && m_model->columnCount() > 0)
        setCurrentIndex(m_model->index(std::clamp(rect.Top, 0, m_model->rowCount() - 1), column));
    recalcLayerExtent();
    return deleted;
}

// Deleted records can take shapes with them, so the layer's extent is worked out again before the
// map's. A table without an owning layer has nothing to update.
void TKVRDataGrid::recalcLayerExtent() {
    if (!m_tableOwner) return;
    m_tableOwner->RecalcExtent();
    if (m_tableOwner->MapCanvas) m_tableOwner->MapCanvas->RecalculateExtent();
}

void TKVRDataGrid::ClearRow(int gridRow) {
    if (gridRow < FixedRows) return;
    bool handled = false;
    if (OnClearRow) OnClearRow(this, handled, gridRow, gridRow - FixedRows);
    if (handled) return;
    TKVRDataRecord* record = m_model->RecordAt(gridRow - FixedRows);
    if (!record) return;
    // Empties the fields that have a column. The second loop reaches those not shown, which the
    // model has no column for.
    for (int c = 0; c < m_model->FieldColumnCount(); ++c)
        if (TKVRDataField* f = m_model->FieldAt(c)) m_model->StoreText(record, f, QString());
    if (TKVRDataFields* t = m_model->Table())
        for (int k = 0; k < t->FieldCount(); ++k)
            if (!t->Fields(k)->Shown) m_model->StoreText(record, t->Fields(k), QString());
    viewport()->update();
}

void TKVRDataGrid::ClearSelectedRows() {
    if (!m_model->SelectedRecords().empty()) {
        const std::vector<TKVRDataRecord*> chosen = m_model->SelectedRecords();
        // A record without a row gives a negative RowOf(), hence a grid row below FixedRows, which
        // ClearRow() ignores.
        for (TKVRDataRecord* r : chosen) ClearRow(m_model->RowOf(r) + FixedRows);
        return;
    }
    const TGridRect rect = SelectionRect();
    for (int r = rect.Top; r <= rect.Bottom && !rect.IsEmpty(); ++r) ClearRow(r + FixedRows);
}

void TKVRDataGrid::ClearAllRecords() {
    TKVRDataFields* table = GetDataFields();
    BeginUpdate();
    // Goes from the end so that the indexes stay valid. The delete handlers are not called for
    // these records.
    for (int r = table->RecordCount() - 1; r >= 0; --r) {
        TKVRDataRecord* record = table->Records()->GetRecord(r);
        table->DeleteRecord(r);
        delete record;
    }
    table->SetFieldsChanged(true);
    EndUpdate();
    recalcLayerExtent();
}

// A record with no values but with a shape does not count as blank, so leaving its row does not
// delete it.
bool TKVRDataGrid::isBlankRecord(TKVRDataRecord* r) const { return r && r->IsBlank() && !r->Shape; }

void TKVRDataGrid::moveRecordsFromHeader(int, int oldVisual, int newVisual) {
    QHeaderView* header = verticalHeader();
    // Moving the section back would raise sectionMoved again and call this method from within
    // itself, so the signals are held back meanwhile.
    const bool blocked = header->blockSignals(true);
    header->moveSection(newVisual, oldVisual); // the table holds the order, not the header
    header->blockSignals(blocked);
    if (!m_model->Table() || m_model->ShowsPlaceholder()) return;
    if (OnRowMoved) OnRowMoved(this, oldVisual + FixedRows, newVisual + FixedRows);
    m_model->BeginUpdate();
    m_model->Table()->Records()->MoveRecord(oldVisual, newVisual);
    m_model->EndUpdate();
    setCurrentIndex(m_model->index(newVisual, std::max(0, DataCol())));
}

void TKVRDataGrid::moveColumnsFromHeader(int, int oldVisual, int newVisual) {
    QHeaderView* header = horizontalHeader();
    const bool blocked = header->blockSignals(true);
    header->moveSection(newVisual, oldVisual);
    header->blockSignals(blocked);
    TKVRDataFields* table = m_model->Table();
    TKVRDataField* from = m_model->FieldAt(oldVisual);
    TKVRDataField* to = m_model->FieldAt(newVisual);
    if (!table || !from || !to) return;
    // Hidden fields have a place in the table but no column, so columns are turned into table
    // positions first. With field 0 hidden, columns 0 and 1 are fields 1 and 2.
    table->MoveField(table->IndexOfField(from), table->IndexOfField(to));
    m_model->Reset();
    if (OnColumnMoved) OnColumnMoved(this, oldVisual + FixedCols, newVisual + FixedCols);
}

// ---------------------------------------------------------------------------
// Columns

void TKVRDataGrid::AddColumn() {
    TKVRDataFields* table = GetDataFields();
    if (table->FieldCount() < m_model->columnCount()) table->NewField();
    m_model->Reset();
}

void TKVRDataGrid::InsertColumn(int ACol, int FieldSize, int ColumnType, const QString& FieldName) {
    QString name = FieldName;
    if (OnAddCol) OnAddCol(this, ACol, FieldSize, name, ColumnType);
    TKVRDataFields* table = GetDataFields();
    const int oldCols = ColCount();
    if (OnSizeChanged) OnSizeChanged(this, oldCols, RowCount());
    TKVRDataField* f = table->NewField();
    if (!name.isEmpty()) f->SetName(name);
    f->SetFieldType(std::uint8_t(ColumnType));
    // Text fields are held to 254 characters, so a size of 300 asked for becomes 254; other types
    // take the size as given.
    f->SetWidth(ColumnType == ftString ? std::min(FieldSize, 254) : FieldSize);
    const int target = ACol - FixedCols;
    // The new field joins at the end and moves from there. A target at or past the last position
    // leaves it where it is, and a negative one does too.
    if (target >= 0 && target < table->FieldCount() - 1) table->MoveField(table->FieldCount() - 1, target);
    table->SetFieldsChanged(true);
    m_model->Reset();
}

void TKVRDataGrid::AppendColumn(int FieldSize, const QString& FieldName, int ColumnType) {
    InsertColumn(ColCount() + 1, FieldSize, ColumnType, FieldName);
}

void TKVRDataGrid::DeleteColumn(int gridCol) {
    bool handled = false;
    if (OnDeleteCol) OnDeleteCol(this, handled, gridCol, gridCol - FixedCols);
    if (handled || gridCol < FixedCols) return;
    TKVRDataField* f = m_model->FieldAt(gridCol - FixedCols);
    if (!f) return;
    // The open editor may belong to the column being deleted, so it closes before the field is
    // freed.
    if (m_editor) CancelEdit();
    f->RemoveFromTable();
    delete f;
    m_model->Reset();
}

// ---------------------------------------------------------------------------
// Clipboard, undo and export

void TKVRDataGrid::saveUndo(const std::vector<TGridCell>& cells, const TGridRect& rect) {
    // Keeps for each cell its row, record, record id, field and old text, together with the
    // table's structure version and row count. CanUndo() compares all of these before any saved
    // pointer is followed. Cells whose record is not in the list, or that have no field, are left
    // out.
    m_undo = {};
    m_savedRect = rect;
    TKVRDataFields* table = m_model->Table();
    if (!table) return;
    TKVRRecords* records = table->Records();
    m_undo.Table = table;
    m_undo.Structure = table->StructureVersion();
    m_undo.Rows = table->RecordCount();
    m_undo.Cells.reserve(cells.size());
    for (const TGridCell& c : cells) {
        const int row = records->IndexOf(c.Record);
        if (row < 0 || !c.Field) continue;
        m_undo.Cells.push_back({row, c.Record, c.Record->RecordID, c.Field, c.Text});
    }
}

void TKVRDataGrid::endUndo() { m_undo = {}; }

bool TKVRDataGrid::CanUndo() const {
    TKVRDataFields* table = m_model->Table();
    // The saved table is only compared with the bound one and never followed, so it does no harm
    // if it no longer exists.
    if (m_undo.Cells.empty() || !table || table != m_undo.Table) return false;
    // Rows added, deleted or filtered, or columns changed: the saved cells may
    // no longer be where they were.
    if (table->StructureVersion() != m_undo.Structure || table->RecordCount() != m_undo.Rows) return false;
    const TKVRRecords* records = table->Records();
    for (const TSavedCell& c : m_undo.Cells)
        // A record still in its row is alive, so its id may be read: a row
        // moved or sorted away, or a record freed and another made in its
        // place, ends the undo.
        if (records->GetRecord(c.Row) != c.Record || c.Record->RecordID != c.RecordID) return false;
    return true;
}

// Saves the selected cells as undo, and their copied text as m_savedText. Edits call it just
// before they store a value, so that it still sees the old one.
void TKVRDataGrid::TakeUndoSnapshot() {
    const TGridRect rect = SelectionRect();
    m_savedText = BuildCopyText(*m_model, rect);
    saveUndo(CopyCells(*m_model, rect), rect);
}

QString TKVRDataGrid::CopyToClipboard() {
    TakeUndoSnapshot();
    if (OnCopy) OnCopy(this);
    QApplication::clipboard()->setText(m_savedText);
    return m_savedText;
}

QString TKVRDataGrid::CutToClipboard() {
    const TGridRect rect = SelectionRect();
    m_savedText = BuildCopyText(*m_model, rect);
    // Undo puts back the cells the cut empties.
    saveUndo(BlockCells(*m_model, rect), rect);
    // The handler runs while the cells still hold their values.
    if (OnCopy) OnCopy(this);
    if (!m_savedRect.IsEmpty()) {
        m_model->BeginUpdate();
        // The whole rectangle is emptied in one batch, so the view resets once. The inner loop
        // skips rows that have no record.
        for (int r = std::max(0, m_savedRect.Top); r <= m_savedRect.Bottom; ++r) {
            TKVRDataRecord* record = m_model->RecordAt(r);
            for (int c = m_savedRect.Left; c <= m_savedRect.Right && record; ++c)
                m_model->StoreText(record, m_model->FieldAt(c), QString());
        }
        m_model->EndUpdate();
        SelectRect(m_savedRect);
    }
    viewport()->update();
    QApplication::clipboard()->setText(m_savedText);
    return m_savedText;
}

void TKVRDataGrid::PasteFromClipboard() {
    // Raised before the clipboard is read, so text the handler puts there is what gets pasted.
    if (OnPaste) OnPaste(this);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) return;
    const QString text = data->text();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        PasteText(SelectionRect(), text);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    viewport()->update();
}

// Pastes text at the rectangle, or at the first cell when it is empty, and leaves the pasted block
// selected and ready to undo. An open editor is cancelled first, so that its old text can not be
// stored over a pasted value.
void TKVRDataGrid::PasteText(const TGridRect& rect, const QString& text) {
    if (text.isEmpty()) return;
    TGridRect at = rect.IsEmpty() ? TGridRect{0, 0, 0, 0} : rect;
    at.Top = std::max(0, at.Top);
    if (m_editor) CancelEdit();
    TPasteOptions options;
    options.UndoMode = m_undoMode;
    // The question comes before the batch, while the grid still paints its cells.
    if (!m_undoMode && PasteTextHasHeader(*m_model, text)) {
        // The wait cursor from PasteFromClipboard() is lifted while the question waits for the
        // user, and put back afterwards.
        const bool waiting = QApplication::overrideCursor() != nullptr;
        if (waiting) QApplication::restoreOverrideCursor();
        const bool byName = AskYesNo(QStringLiteral("Paste values by field name?"), true);
        if (waiting) QApplication::setOverrideCursor(Qt::WaitCursor);
        // The answer is already known, so the callback used during the paste just returns it and
        // no dialog opens inside the batch.
        options.AskByName = [byName] { return byName; };
    }
    const int column = std::max(0, DataCol());
    m_model->BeginUpdate();
    // The leading colons choose the free function; without them this method's own name would hide
    // it.
    const TPasteResult result = ::PasteText(*m_model, at, text, options);
    m_model->EndUpdate();
    m_savedText = result.UndoText;
    // Saved after the batch, because ending it can reset the model and so end an older undo, and
    // because the row count kept must include rows the paste added.
    saveUndo(result.Previous, result.Rect);
    SelectRect(result.Rect);
    if (result.Rect.IsEmpty() && m_model->rowCount() > 0) setCurrentIndex(m_model->index(0, column));
    viewport()->update();
    if (result.Unpasted > 0)
        ReportError(QStringLiteral("%1 of the pasted lines were not pasted: they need new rows, and rows can not be "
                                   "added while a filter is on.  Turn the filter off to add rows.")
                        .arg(result.Unpasted));
}

void TKVRDataGrid::Undo() {
    // An undo that no longer fits the table is thrown away, not applied in part.
    if (!CanUndo()) {
        endUndo();
        return;
    }
    m_undoMode = true;
    if (OnUndo) OnUndo(this);
    // The handler may have changed the table, so the check is made again before any saved record
    // is used.
    if (!CanUndo()) {
        endUndo();
        m_undoMode = false;
        return;
    }
    if (m_editor) CancelEdit();
    // Each saved cell takes its text back in its own record; what it held
    // becomes the saved text, so that a second Undo redoes.
    std::vector<TSavedCell> redo;
    redo.reserve(m_undo.Cells.size());
    m_model->BeginUpdate();
    for (const TSavedCell& c : m_undo.Cells) {
        redo.push_back({c.Row, c.Record, c.RecordID, c.Field, TKVRDataGridModel::CellText(c.Record, c.Field)});
        m_model->StoreText(c.Record, c.Field, c.Text); // a value the column refuses is skipped
    }
    m_model->EndUpdate();
    // Only the cells are exchanged; table, structure and row count stay as saved. If a cell went
    // from 5 to 8, the first Undo stores 5 and keeps 8, and the next one stores 8 again.
    m_undo.Cells = std::move(redo);
    SelectRect(m_savedRect);
    m_undoMode = false;
    viewport()->update();
}

bool TKVRDataGrid::SaveToTextFile(const QString& fileName) {
    QString error;
    // The error text comes from the writer and is shown here, so a caller needs only the result.
    if (SaveTextFile(*m_model, fileName, &error)) return true;
    ReportError(error);
    return false;
}

QString TKVRDataGrid::BuildHtml(const QString& title) {
    THtmlOptions options;
    options.Selection = SelectionRect();
    options.ColorEvenRows = ColorEvenRows();
    options.ColorEven = ColorEven();
    return BuildHtmlPage(*m_model, title, options);
}

bool TKVRDataGrid::SaveToHtmlFile(const QString& fileName) {
    THtmlOptions options;
    options.Selection = SelectionRect();
    options.ColorEvenRows = ColorEvenRows();
    options.ColorEven = ColorEven();
    QString error;
    if (SaveHtmlFile(*m_model, fileName, options, &error)) return true;
    ReportError(error);
    return false;
}

// ---------------------------------------------------------------------------
// Painting

void TKVRDataGrid::paintEvent(QPaintEvent* event) {
    // During a batch the model's rows and the table may not match yet, so nothing is painted; the
    // batch's end asks for a repaint.
    if (m_model->InBatch()) return;
    m_drawFailure.clear();
    QTableView::paintEvent(event);
    // Resizing a column causes a new layout and a new paint, so the widths noted by the delegate
    // are applied from the event loop and not within this paint.
    if (!m_wantedWidths.empty()) QTimer::singleShot(0, this, &TKVRDataGrid::applyWantedWidths);
    if (!m_drawFailure.isEmpty() && !m_drawFailureReported) {
        // Reported once after the paint; the binding stays.
        m_drawFailureReported = true;
        const QString message = m_drawFailure;
        QTimer::singleShot(0, this, [this, message] {
            if (OnDataError) OnDataError(this);
            ReportError(message);
        });
    }
}

void TKVRDataGrid::NoteWantedWidth(int column, int width) {
    if (column < 0) return;
    // The list grows to the column and keeps the widest request. Notes of 80 and then 120 for
    // column 2 leave three entries, the last of them 120.
    if (int(m_wantedWidths.size()) <= column) m_wantedWidths.resize(size_t(column) + 1, 0);
    m_wantedWidths[size_t(column)] = std::max(m_wantedWidths[size_t(column)], width);
}

void TKVRDataGrid::NoteDrawFailure(const QString& message) {
    // Many cells may fail for the same reason in one paint, so just the first message is kept.
    if (m_drawFailure.isEmpty()) m_drawFailure = message;
}

void TKVRDataGrid::applyWantedWidths() {
    std::vector<int> wanted;
    // The list is emptied before the widths are set, so that paints following from it start a new
    // one.
    wanted.swap(m_wantedWidths);
    m_autoSizing = true;
    for (size_t c = 0; c < wanted.size(); ++c)
        if (wanted[c] > 0 && int(c) < m_model->columnCount() && columnWidth(int(c)) < wanted[c])
            setColumnWidth(int(c), wanted[c]);
    m_autoSizing = false;
}

// ---------------------------------------------------------------------------
// Mouse

bool TKVRDataGrid::eventFilter(QObject* watched, QEvent* event) {
    // In the row header a mouse event is turned into record selection. Returning true keeps it
    // from the header, which would otherwise select a whole row of cells; false lets it through.
    if (watched == verticalHeader()->viewport()) {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick)
            return QTableView::eventFilter(watched, event);
        auto* me = static_cast<QMouseEvent*>(event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (me->button() != Qt::LeftButton) return true;
            // A press first stores the open edit. If the value is refused, the editor stays and
            // the press is dropped.
            if (m_editor && !PostEdit()) return true;
            headerRowPress(verticalHeader()->logicalIndexAt(me->position().toPoint()), me->modifiers());
            m_dragStartRow = m_dragRow = verticalHeader()->logicalIndexAt(me->position().toPoint());
            return true;
        case QEvent::MouseMove: {
            if (!(me->buttons() & Qt::LeftButton) || m_dragStartRow < 0) return false;
            const int y = int(me->position().y());
            // Outside the header, the timer takes over and dragScrollStep() extends the selection
            // row by row, even when the mouse rests. Back inside, the timer stops and the row
            // under the mouse decides.
            if (y < 0) {
                m_dragDirection = -1;
                if (!m_dragTimer.isActive()) m_dragTimer.start();
            } else if (y > verticalHeader()->viewport()->height()) {
                m_dragDirection = 1;
                if (!m_dragTimer.isActive()) m_dragTimer.start();
            } else {
                m_dragTimer.stop();
                const int row = verticalHeader()->logicalIndexAt(QPoint(0, y));
                if (row >= 0 && row != m_dragRow) {
                    // Remembering the last row avoids rebuilding the selection for each movement
                    // inside the same row.
                    m_dragRow = row;
                    extendRecordSelection(m_dragStartRow, row);
                }
            }
            return true;
        }
        case QEvent::MouseButtonRelease:
            m_dragTimer.stop();
            // -1 means that no drag is under way; both the move case and the timer step test for
            // it.
            m_dragStartRow = -1;
            return true;
        case QEvent::MouseButtonDblClick: return true;
        default: return false;
        }
    }
    if (watched == horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton) return true;
        const QPoint pos = me->position().toPoint();
        // A press on a section edge sizes the column: leave it to the header.
        const int column = horizontalHeader()->logicalIndexAt(pos);
        if (column < 0 || horizontalHeader()->cursor().shape() == Qt::SplitHCursor) return false;
        const int edge = horizontalHeader()->sectionViewportPosition(column) + horizontalHeader()->sectionSize(column);
        // With a section that starts at 100 and is 60 wide, a press at 100 to 104 or at 156 to 159
        // belongs to the edges and passes through. A press between them selects the column.
        if (std::abs(pos.x() - edge) <= 4 || std::abs(pos.x() - horizontalHeader()->sectionViewportPosition(column)) <= 4)
            return false;
        if (m_editor && !PostEdit()) return true;
        m_model->ClearSelectedRecords();
        const int last = m_model->rowCount() - 1;
        selectionModel()->select(QItemSelection(m_model->index(0, column), m_model->index(last, column)),
                                 QItemSelectionModel::ClearAndSelect);
        // The current cell goes to the last row without changing the selection just made.
        selectionModel()->setCurrentIndex(m_model->index(last, column), QItemSelectionModel::NoUpdate);
        return false; // the header may still start a column drag
    }
    return QTableView::eventFilter(watched, event);
}

// Control toggles one record, Shift selects from the anchor to this row, and a plain press selects
// this record alone. Shift leaves the anchor in place: with anchor 3, a press on 7 selects 3 to 7
// and a following press on 1 selects 1 to 3.
void TKVRDataGrid::headerRowPress(int row, Qt::KeyboardModifiers mods) {
    if (row < 0) return;
    TKVRDataRecord* record = m_model->RecordAt(row);
    if (!record || m_model->ShowsPlaceholder()) return;
    if (mods & Qt::ControlModifier) {
        m_model->SelectRecord(record, !m_model->IsSelected(record));
        m_anchorRow = row;
    } else if ((mods & Qt::ShiftModifier) && m_anchorRow >= 0) {
        extendRecordSelection(m_anchorRow, row);
    } else {
        m_model->ClearSelectedRecords();
        m_model->SelectRecord(record, true);
        m_anchorRow = row;
    }
    // Selected records and selected cells exclude each other, so the cells are cleared and the
    // current cell moves without being selected.
    selectionModel()->clearSelection();
    selectionModel()->setCurrentIndex(m_model->index(row, std::max(0, DataCol())), QItemSelectionModel::NoUpdate);
    viewport()->update();
}

void TKVRDataGrid::extendRecordSelection(int fromRow, int toRow) {
    m_model->BeginUpdate();
    // The selection is rebuilt for each step, so dragging back towards the start shrinks it.
    m_model->ClearSelectedRecords();
    const int step = toRow >= fromRow ? 1 : -1;
    // Runs in either direction and includes both ends: from 5 to 3 it selects 5, 4 and 3. The test
    // sits after the selection so that the last row is not missed.
    for (int r = fromRow;; r += step) {
        m_model->SelectRecord(m_model->RecordAt(r), true);
        if (r == toRow) break;
    }
    m_model->EndUpdate();
    viewport()->update();
}

void TKVRDataGrid::dragScrollStep() {
    // The button may be released where no release event reaches the header, so its state is asked
    // for at each tick.
    if (m_dragStartRow < 0 || !(QApplication::mouseButtons() & Qt::LeftButton)) {
        m_dragTimer.stop();
        return;
    }
    const int next = std::clamp(m_dragRow + m_dragDirection, 0, m_model->rowCount() - 1);
    // At the first or last row the clamp gives the same row again, and there is nothing to extend.
    if (next == m_dragRow) return;
    m_dragRow = next;
    scrollTo(m_model->index(next, std::max(0, columnAt(0))), QAbstractItemView::EnsureVisible);
    extendRecordSelection(m_dragStartRow, next);
}

void TKVRDataGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    // A press on another cell stores the open edit first; when the value is refused, the cell and
    // its editor stay.
    if (m_editor && index != currentIndex() && !PostEdit()) return;
    m_model->ClearSelectedRecords();
    // The button reacts only in the cell that is already current. A press in another cell just
    // makes that cell current.
    if (index.isValid() && index == currentIndex() && HasEditButton(index.column()) &&
        EditButtonRect(index).contains(event->position().toPoint())) {
        m_buttonPressed = true;
        viewport()->update(visualRect(index));
        return;
    }
    QTableView::mousePressEvent(event);
}

void TKVRDataGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (m_buttonPressed) {
        m_buttonPressed = false;
        const QModelIndex index = currentIndex();
        viewport()->update(visualRect(index));
        // As with a push button, the click counts only if the mouse is still over the button at
        // release.
        if (index.isValid() && EditButtonRect(index).contains(event->position().toPoint())) EditButtonClick();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void TKVRDataGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) return;
    if (index != currentIndex()) setCurrentIndex(index);
    EditCell();
}

void TKVRDataGrid::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    if (OnTopLeftChanged && (dx || dy)) OnTopLeftChanged(this);
}

void TKVRDataGrid::focusOutEvent(QFocusEvent* event) { QTableView::focusOutEvent(event); }

void TKVRDataGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() != QEvent::FontChange) return;
    // Auto-size measures by "WW" of the grid's font, and a larger font gets
    // rows tall enough for its line; the columns widen at the next paint.
    const QFontMetrics fm(font());
    m_wwWidth = fm.horizontalAdvance(QStringLiteral("WW"));
    verticalHeader()->setDefaultSectionSize(std::max(DefaultRowHeight, fm.height() + 2));
    viewport()->update();
}

void TKVRDataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    HidePopup();
    QTableView::currentChanged(current, previous);
    // A row left with typed text in it becomes a real record here; moving within the same row
    // leaves it open.
    if (previous.isValid() && current.row() != previous.row()) commitPlaceholderIfTyped();
    if (TKVRDataFields* t = m_model->Table())
        if (current.isValid() && current.row() < t->RecordCount()) t->GoToRecord(current.row());
    // Remembered for followCurrentRecord(). In a batch the row may not stand for the same record
    // in the table, so the last good one is kept. The id is stored beside the pointer because the
    // record itself may be gone when it is needed.
    if (current.isValid() && !m_model->InBatch()) {
        TKVRDataFields* t = m_model->Table();
        m_currentRecord = t ? t->Records()->GetRecord(current.row()) : nullptr;
        m_currentRecordID = m_currentRecord ? m_currentRecord->RecordID : 0;
    }
}

// Brings the current cell back after a model reset, in the column saved just before it. A record
// that was deleted or filtered out is not in the list and leaves no current cell; EndUpdate() then
// falls back to the old row and column.
void TKVRDataGrid::followCurrentRecord() {
    if (m_binding || m_model->InBatch() || !m_currentRecord) return;
    TKVRDataFields* t = m_model->Table();
    if (!t || m_model->columnCount() == 0) return;
    // Found by address alone: the record may have been freed meanwhile. One
    // found in the list is alive, and its id tells it from a new record made
    // at the same address.
    const std::vector<TKVRDataRecord*>& shown = t->Records()->ActiveList();
    const auto it = std::find(shown.begin(), shown.end(), m_currentRecord);
    if (it == shown.end() || (*it)->RecordID != m_currentRecordID) return;
    const int row = int(it - shown.begin());
    if (row >= m_model->rowCount()) return;
    const int column = std::clamp(m_currentColumn, 0, m_model->columnCount() - 1);
    setCurrentIndex(m_model->index(row, column));
    scrollTo(m_model->index(row, column), QAbstractItemView::EnsureVisible);
}

// The model can show a row that stands for no record yet and keeps its typed text apart. Once
// something was typed, this turns it into a real record and reports the insert.
void TKVRDataGrid::commitPlaceholderIfTyped() {
    if (!m_model->PlaceholderTyped()) return;
    const QModelIndex current = currentIndex();
    if (TKVRDataRecord* r = m_model->CommitPlaceholder())
        if (OnSQLInsert) OnSQLInsert(this, r, 1);
    m_editState = 0;
    // The commit can reset the model and drop the current cell, so it is set again from the index
    // read before, held to the rows there now.
    if (current.isValid()) setCurrentIndex(m_model->index(std::min(current.row(), m_model->rowCount() - 1), current.column()));
}

// ---------------------------------------------------------------------------
// Keyboard

void TKVRDataGrid::removeBlankLastRow() {
    TKVRDataFields* table = m_model->Table();
    // One record at least remains in the table.
    if (!table || table->RecordCount() <= 1) return;
    const int last = table->RecordCount() - 1;
    TKVRDataRecord* record = table->Records()->GetRecord(last);
    // Takes back a row that a navigation key appended and the user left empty. A row with a value
    // or a shape stays.
    if (!isBlankRecord(record)) return;
    table->DeleteRecord(last);
    delete record;
    m_model->Sync();
}

bool TKVRDataGrid::handleNavigationKey(QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const int row = DataRow(), column = DataCol();
    const int lastRow = m_model->rowCount() - 1, lastColumn = m_model->columnCount() - 1;
    if (row < 0 || column < 0) return false;
    // Holds the target to the existing cells, which also covers a row that could not be added:
    // with a filter on and row 9 the last, appendRow() adds nothing and go(10, 0) ends at (9, 0).
    auto go = [this](int r, int c) {
        r = std::clamp(r, 0, m_model->rowCount() - 1);
        c = std::clamp(c, 0, m_model->columnCount() - 1);
        setCurrentIndex(m_model->index(r, c));
        scrollTo(m_model->index(r, c));
    };
    // True means the key was dealt with; false hands it on to the table view. The row and column
    // read above still describe the cell before any append, so row + 1 is the new row.
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With this option Return goes down the column; without it, Return goes along the row and
        // on to the next, like Tab.
        if (EditReturnDown) {
            if (row == lastRow && !mods) appendRow(true);
            go(row + 1, column);
            return true;
        }
        if (row == lastRow && column == lastColumn) {
            appendRow(true);
            go(row + 1, 0);
        } else if (column == lastColumn) {
            go(row + 1, 0);
        } else {
            go(row, column + 1);
        }
        return true;
    case Qt::Key_Tab:
        if (column == lastColumn) {
            if (row == lastRow) appendRow(true);
            go(row + 1, 0);
        } else {
            go(row, column + 1);
        }
        return true;
    case Qt::Key_Left:
        if (column == 0 && row > 0) {
            // Leaving an appended row backwards removes it if it stayed blank.
            if (row == lastRow) removeBlankLastRow();
            go(row - 1, m_model->columnCount() - 1);
            return true;
        }
        return false;
    case Qt::Key_Right:
        if (column == lastColumn) {
            if (row == lastRow) appendRow(true);
            go(row + 1, 0);
            return true;
        }
        return false;
    case Qt::Key_Up:
        if (mods & (Qt::ShiftModifier | Qt::ControlModifier)) {
            if (row > 0) {
                TKVRDataRecord* r = m_model->RecordAt(row - 1);
                // Control toggles the neighbouring record. Shift adds both this record and the
                // neighbour, so the first step already selects two.
                if (mods & Qt::ControlModifier) m_model->SelectRecord(r, !m_model->IsSelected(r));
                else {
                    m_model->SelectRecord(m_model->RecordAt(row), true);
                    m_model->SelectRecord(r, true);
                }
                // Moved without a selection update, so that no cell selection appears beside the
                // selected records.
                selectionModel()->setCurrentIndex(m_model->index(row - 1, column), QItemSelectionModel::NoUpdate);
                scrollTo(currentIndex());
            }
            return true;
        }
        if (row == lastRow && row > 0 && isBlankRecord(m_model->RecordAt(row))) {
            removeBlankLastRow();
            // After the removal the last row is the one above: of 10 rows, blank row 9 goes and
            // row 8 becomes current.
            go(m_model->rowCount() - 1, column);
            return true;
        }
        return false;
    case Qt::Key_Down:
        if (mods & (Qt::ShiftModifier | Qt::ControlModifier)) {
            if (row < lastRow) {
                TKVRDataRecord* r = m_model->RecordAt(row + 1);
                if (mods & Qt::ControlModifier) m_model->SelectRecord(r, !m_model->IsSelected(r));
                else {
                    m_model->SelectRecord(m_model->RecordAt(row), true);
                    m_model->SelectRecord(r, true);
                }
                selectionModel()->setCurrentIndex(m_model->index(row + 1, column), QItemSelectionModel::NoUpdate);
                scrollTo(currentIndex());
            }
            return true;
        }
        // Going down from the last row adds a new one; with a filter on none is added and the cell
        // stays.
        if (row == lastRow) {
            appendRow(true);
            go(row + 1, column);
            return true;
        }
        return false;
    default: return false;
    }
}

void TKVRDataGrid::keyPressEvent(QKeyEvent* event) {
    // The order matters: clipboard and undo keys come first, then the edit button's Shift+Down,
    // which would otherwise extend the record selection, then Escape, navigation and, last,
    // typing.
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods & Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_C: CopyToClipboard(); return;
        case Qt::Key_X: CutToClipboard(); return;
        case Qt::Key_V: PasteFromClipboard(); return;
        case Qt::Key_Z: Undo(); return;
        default: break;
        }
    }
    if (key == Qt::Key_Down && (mods & Qt::ShiftModifier) && HasEditButton(DataCol())) {
        EditButtonClick();
        return;
    }
    if (key == Qt::Key_Escape) {
        // With nothing to cancel the key is the window's: a floating grid closes.
        if (!m_editor && m_editState == 0 && !(m_popup && m_popup->isVisible())) {
            event->ignore();
            return;
        }
        CancelEdit();
        return;
    }
    static const int navigation[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab,      Qt::Key_Left,     Qt::Key_Right,
                                     Qt::Key_Up,     Qt::Key_Down,  Qt::Key_PageUp,   Qt::Key_PageDown, Qt::Key_Home,
                                     Qt::Key_End,    Qt::Key_Backtab};
    if (std::find(std::begin(navigation), std::end(navigation), key) != std::end(navigation)) {
        // The open edit is stored before the cell changes; a refused value keeps the user in the
        // cell.
        if (m_editor && !PostEdit()) return;
        if (handleNavigationKey(event)) return;
        QTableView::keyPressEvent(event);
        return;
    }
    const QString text = event->text();
    // Accepts printable characters and backspace, whose code is 8. Other control codes go on to
    // the view.
    if (!text.isEmpty() && (text[0].unicode() >= 32 || text[0].unicode() == 8) && !(mods & Qt::ControlModifier)) {
        const QModelIndex index = currentIndex();
        if (!index.isValid() || !(m_model->flags(index) & Qt::ItemIsEditable) || IsReadOnly) return;
        if (!m_editor) openEditor(true);
        // The typing rule gets the first say. A key it does not use goes to the editor, whose text
        // was selected when it opened, so an ordinary first character replaces the old value.
        if (m_editor && !TypeKey(text[0])) QApplication::sendEvent(m_editor, event);
        return;
    }
    QTableView::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// Editing

bool TKVRDataGrid::HasEditButton(int dataCol) const {
    TKVRDataField* f = m_model->FieldAt(dataCol);
    if (!f) return false;
    // Date and pick-list columns have a button whatever their EditButton says; other columns need
    // a value from 2 to 4.
    return f->FieldType() == ftDate || f->FieldType() == ftDateTime || f->EditStyle == 2 ||
           (f->EditButton >= 2 && f->EditButton <= 4);
}

QRect TKVRDataGrid::EditButtonRect(const QModelIndex& index) const {
    const QRect cell = visualRect(index);
    // The right edge of a QRect is part of it, hence the + 1: for a cell ending at 179 and a
    // button 16 wide, the button starts at 164.
    return QRect(cell.right() - EditButtonWidth + 1, cell.top(), EditButtonWidth, cell.height());
}

void TKVRDataGrid::openEditor(bool) {
    const QModelIndex index = currentIndex();
    if (!index.isValid() || !(m_model->flags(index) & Qt::ItemIsEditable)) return;
    // With all triggers given, Qt opens the editor although the grid's own triggers are off. The
    // delegate's createEditor() sets m_editor during this call, so testing it afterwards tells
    // whether an editor opened.
    edit(index, QAbstractItemView::AllEditTriggers, nullptr);
    if (m_editor) {
        m_editState = m_model->ShowsPlaceholder() ? 1 : 2;
        if (m_model->ShowsPlaceholder()) m_editState = 2;
    }
}

void TKVRDataGrid::EditCell() {
    if (IsReadOnly) return;
    if (!m_editor) openEditor(true);
}

// Stores the open edit and closes the editor. False means the value was refused: the editor stays
// open, and callers must not leave the cell. Without an editor, just a typed new row is committed.
bool TKVRDataGrid::PostEdit() {
    if (!m_editor) {
        commitPlaceholderIfTyped();
        m_editState = 0;
        return true;
    }
    const QModelIndex index = currentIndex();
    TKVRDataRecord* record = m_model->RecordAt(index.row());
    // The new row shown at the end has no record in the bound table; its text lives in the first
    // record of a table kept by the model.
    if (!record && m_model->ShowsPlaceholder()) record = m_model->PlaceholderTable()->Records()->GetRecord(0);
    TKVRDataField* field = m_model->FieldAt(index.column());
    const QString text = m_editor->text();
    // Unchanged text is not stored, so opening and leaving a cell neither replaces the saved undo
    // nor raises an update.
    if (record && field && text != TKVRDataGridModel::CellText(record, field)) {
        // Taken before the store, since it reads the cells as they are now.
        TakeUndoSnapshot();
        QString error;
        // A masked editor shows its blanks; an untouched mask means an empty cell.
        const QString value = m_editor->inputMask().isEmpty() || m_editor->hasAcceptableInput() ? text
                              : QString(text).remove(QRegularExpression(QStringLiteral("[^0-9A-Za-z]"))).isEmpty()
                                  ? QString()
                                  : text;
        if (!m_model->StoreText(record, field, value, &error)) {
            ReportError(error);
            return false; // the editor stays
        }
        // A new row not yet committed raises no update; its insert is reported when it is
        // committed.
        if (OnSQLUpdate && !m_model->ShowsPlaceholder()) OnSQLUpdate(this, record, 2);
    }
    EndEdit(true);
    return true;
}

void TKVRDataGrid::EndEdit(bool fire) {
    if (m_editor) {
        QLineEdit* editor = m_editor;
        // Cleared before the editor closes, so that calls made while it closes find no current
        // editor; setModelData() then ignores it.
        m_editor = nullptr;
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    HidePopup();
    // Comes after the editor is gone, because the commit can reset the model under it.
    commitPlaceholderIfTyped();
    m_editState = 0;
    const QModelIndex index = currentIndex();
    if (fire && OnEditCell && index.isValid()) OnEditCell(this, m_model->FieldAt(index.column()), index.column(), index.row());
    setFocus();
}

void TKVRDataGrid::CancelEdit() {
    if (m_editor) {
        QLineEdit* editor = m_editor;
        m_editor = nullptr;
        // The typed text is dropped. Unlike EndEdit(), this commits no new row and raises no
        // event.
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
    HidePopup();
    m_editState = 0;
    setFocus();
}

// Applies the typing rule for the field's type to one key. False means the key was not used, and
// the caller passes it to the editor as usual.
bool TKVRDataGrid::TypeKey(QChar key) {
    if (!m_editor) return false;
    TKVRDataField* field = m_model->FieldAt(DataCol());
    if (!field) return false;
    TTypingState state;
    state.Text = m_editor->text();
    state.Caret = m_editor->cursorPosition();
    state.HasMask = !m_editor->inputMask().isEmpty();
    if (m_editor->hasSelectedText()) {
        state.SelStart = m_editor->selectionStart();
        state.SelLength = int(m_editor->selectedText().size());
        // A selection is about to be replaced, so the key counts as typed at its start. A masked
        // editor keeps its caret, because its characters are overwritten in place.
        if (!state.HasMask) state.Caret = state.SelStart;
    }
    const bool pick = field->EditStyle == 2;
    const TTypingResult result = ApplyTypingRule(key, state, field->FieldType(), pick, field->Values());
    if (!result.Consumed) return false;
    m_editor->setText(result.Text);
    // For a pick-list column the matching entry is also marked in the popup list, which opens if
    // it was closed.
    if (pick && result.PickIndex >= 0 && UseDefaultEditors) {
        if (!m_popup || !m_popup->isVisible()) showLookupList();
        if (auto* list = m_popup ? qobject_cast<TKVRDataGridLookupList*>(m_popup->Content()) : nullptr) {
            list->setCurrentRow(result.PickIndex);
            list->TypedText = true;
        }
    }
    // After the popup took the focus, so that the completion stays selected.
    if (m_editor && result.SelLength > 0) m_editor->setSelection(result.SelStart, result.SelLength);
    else if (m_editor) m_editor->setCursorPosition(result.SelStart);
    if (m_model->ShowsPlaceholder()) m_editState = 2;
    return true;
}

void TKVRDataGrid::EditButtonClick() {
    const QModelIndex index = currentIndex();
    TKVRDataField* field = m_model->FieldAt(index.column());
    if (!field || !HasEditButton(index.column())) return;
    const bool builtIn = field->EditStyle == 2 || field->FieldType() == ftDate || field->FieldType() == ftDateTime;
    // The handler gets the click for columns without a built-in editor, and for all columns when
    // UseDefaultEditors is off. Pick lists and dates otherwise use the popups below, which also
    // serve when there is no handler.
    if (OnEditBtnClick && (!UseDefaultEditors || !builtIn)) {
        OnEditBtnClick(this, field, visualRect(index));
        return;
    }
    if (!builtIn) return;
    if (!m_editor) openEditor(true);
    if (field->EditStyle == 2) showLookupList();
    else showCalendar();
}

void TKVRDataGrid::HidePopup() {
    // ClosePopup() is called only for a visible popup, so this can be used freely on every scroll
    // and cell change.
    if (m_popup && m_popup->isVisible()) m_popup->ClosePopup();
}

void TKVRDataGrid::placePopup(QWidget* content) {
    if (!m_popup) m_popup = std::make_unique<TKVRDataGridPopupForm>(this);
    m_popup->SetContent(content);
    const QModelIndex index = currentIndex();
    QRect button = EditButtonRect(index);
    // The popup is a window of its own, so the button's place is turned into screen coordinates
    // first.
    button.moveTopLeft(viewport()->mapToGlobal(button.topLeft()));
    QWidget* top = window();
    const int mainHeight = top->mapToGlobal(QPoint(0, top->height())).y();
    QScreen* screen = this->screen();
    // right() is the last pixel inside, so a screen from 0 to 1919 gives 1920. Without a screen a
    // very large width stands in, which puts no limit on the position.
    const int screenWidth = screen ? screen->geometry().right() + 1 : 1 << 20;
    const int fixedHeight = viewport()->mapToGlobal(QPoint(0, 0)).y();
    m_popup->ShowAt(PopupPosition(button, m_popup->size(), mainHeight, fixedHeight, screenWidth));
}

void TKVRDataGrid::showLookupList() {
    TKVRDataField* field = m_model->FieldAt(DataCol());
    if (!field) return;
    auto* list = new TKVRDataGridLookupList(this);
    list->addItems(field->Values());
    const QString text = m_editor ? m_editor->text() : TKVRDataGridModel::CellText(CurrentRecord(), field);
    const int at = field->Values().indexOf(text);
    // Text that is not in the list leaves no entry marked.
    if (at >= 0) list->setCurrentRow(at);
    // As wide as the column, but at least 100 pixels.
    list->resize(std::max(columnWidth(DataCol()), 100), 120);
    placePopup(list);
}

void TKVRDataGrid::showCalendar() {
    TKVRDataField* field = m_model->FieldAt(DataCol());
    TKVRDataRecord* record = CurrentRecord();
    if (!field) return;
    if (TKVRDataFields* t = m_model->Table())
        if (DataRow() >= 0 && DataRow() < t->RecordCount()) t->GoToRecord(DataRow());
    auto* calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("GridCalendar"));
    // An empty cell opens on today without storing anything.
    QDate date = QDate::currentDate();
    if (record) {
        const std::string_view raw = record->CellBytes(field->Index());
        double serial = 0;
        // Text that can not be read as a number leaves today's date in place, like an empty cell.
        if (!raw.empty() && TryTextToFloat(QString::fromUtf8(raw.data(), qsizetype(raw.size())), serial))
            date = SerialToDateTime(serial).date();
    }
    calendar->setSelectedDate(date);
    calendar->resize(calendar->sizeHint());
    connect(calendar, &QCalendarWidget::activated, this, [this, field](const QDate& chosen) {
        TKVRDataRecord* r = CurrentRecord();
        if (!r && m_model->ShowsPlaceholder()) r = m_model->PlaceholderTable()->Records()->GetRecord(0);
        // Taken before the date is stored, so that Undo brings back the old value.
        TakeUndoSnapshot();
        double serial = DateToSerial(chosen);
        // A date-time keeps its time of day.
        if (field->FieldType() == ftDateTime && r) {
            const std::string_view raw = r->CellBytes(field->Index());
            double old = 0;
            if (!raw.empty() && TryTextToFloat(QString::fromUtf8(raw.data(), qsizetype(raw.size())), old))
                serial += std::abs(old - std::trunc(old));
        }
        QString error;
        if (r && !m_model->StoreText(r, field, FloatToText(serial), &error)) ReportError(error);
        HidePopup();
        if (m_editor) {
            // The editor still shows the old text. It is closed without being posted, so that the
            // old text can not overwrite the date just stored.
            QLineEdit* editor = m_editor;
            m_editor = nullptr;
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
        EndEdit(true);
    });
    placePopup(calendar);
}

// ---------------------------------------------------------------------------
// Delegate

void TKVRDataGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Paints one cell in layers: background or focus frame, edit button, then a picture or the
    // text. An exception must not run through Qt's paint code, so it is caught here and its
    // message is handed to the grid, which reports it after the paint.
    try {
        TKVRDataGridModel* model = m_grid->GridModel();
        const QRect r = option.rect;
        const bool focused = index == m_grid->currentIndex() && m_grid->hasFocus();
        const bool current = index == m_grid->currentIndex();
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        TKVRDataRecord* record = model->RecordAt(index.row());
        const bool recordSelected = record && model->IsSelected(record);
        QColor back = index.data(Qt::BackgroundRole).value<QColor>();
        QColor text = index.data(Qt::ForegroundRole).value<QColor>();
        // A selected record keeps the colours the model gives it. The cell-selection colours go to
        // other selected cells, except the current one.
        if (!recordSelected && selected && !current) {
            back = GridColor(m_grid->SelectedColor());
            text = GridColor(m_grid->SelectedText());
        }
        TKVRFocusCell& focus = m_grid->FocusCell();
        if ((focused || current) && focus.Boundary()) {
            painter->fillRect(r, GridColor(focus.Color()));
            const int w = focus.BoundaryWidth();
            QPen pen(GridColor(focus.BoundaryColor()), w);
            pen.setJoinStyle(Qt::MiterJoin);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            // A pen is centred on the line it draws, so the frame is moved in by half its width:
            // 1.5 pixels for a width of 3. This keeps it from spilling into the neighbouring
            // cells.
            painter->drawRect(QRectF(r).adjusted(w / 2.0, w / 2.0, -w / 2.0, -w / 2.0));
            text = GridColor(focus.TextColor());
        } else {
            painter->fillRect(r, back);
        }
        QRect area = r.adjusted(3, 0, -3, 0);
        TKVRDataField* field = model->FieldAt(index.column());
        if (field && m_grid->HasEditButton(index.column()) && (m_grid->AlwaysShowEditButton || current)) {
            const QRect button(r.right() - TKVRDataGrid::EditButtonWidth + 1, r.top(), TKVRDataGrid::EditButtonWidth,
                               r.height());
            const bool pressed = current && m_grid->m_buttonPressed;
            // A pick-list column without a kind of its own gets the down triangle; a date column
            // without one falls through to "...".
            const int glyph = field->EditStyle == 2 && field->EditButton < 2 ? 3 : field->EditButton;
            DrawEditButton(*painter, button, glyph, m_grid->Flat(), pressed, GridColor(m_grid->FixedColor));
            // The text area ends before the button, so that long text is not drawn over it.
            area.setRight(area.right() - TKVRDataGrid::EditButtonWidth);
        }
        // These cells show a picture and no text; a plain ftBlob field gets no picture here, only
        // the call to the handler.
        if (field && IsBlobType(field->FieldType())) {
            if (field->FieldType() != ftBlob)
                painter->drawPixmap(r.topLeft() + QPoint(1, 1),
                                    field->FieldType() == ftGraphic ? GraphicBitmap() : MemoBitmap());
            if (m_grid->OnShowBlob && record) m_grid->OnShowBlob(m_grid, field, record, index.column());
            return;
        }
        const QString shown = index.data(Qt::DisplayRole).toString();
        if (shown.isEmpty()) return;
        const QFontMetrics fm(option.font);
        const int width = fm.horizontalAdvance(shown);
        // With text 70 wide and "WW" at 20, a column narrower than 90 asks for 90 plus the
        // button's width. That is above the limit tested, so once widened the cell asks no more. A
        // column the user has sized is left alone while a cell is being edited.
        if (m_grid->AutoSizeColumns() && !(m_grid->IsEditing() && field && field->UserSized) &&
            m_grid->columnWidth(index.column()) < width + m_grid->WWWidth())
            m_grid->NoteWantedWidth(index.column(), width + m_grid->WWWidth() + TKVRDataGrid::EditButtonWidth);
        painter->setPen(text);
        painter->setFont(option.font);
        const Qt::Alignment align = index.data(Qt::TextAlignmentRole).value<Qt::Alignment>() | Qt::AlignVCenter;
        if (width > area.width()) {
            // Clipped to the area less "...", then "..." after it.
            const int dots = fm.horizontalAdvance(QStringLiteral("..."));
            QString part = shown;
            while (!part.isEmpty() && fm.horizontalAdvance(part) > area.width() - dots) part.chop(1);
            painter->save();
            painter->setClipRect(area);
            // Shortened text is drawn from the left whatever the column's alignment, so that its
            // beginning stays readable.
            painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, part + QStringLiteral("..."));
            painter->restore();
        } else {
            painter->drawText(area, int(align) | Qt::TextSingleLine, shown);
        }
    } catch (const std::exception& e) {
        m_grid->NoteDrawFailure(QString::fromUtf8(e.what()));
    }
}

QWidget* TKVRDataGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setObjectName(QStringLiteral("GridEditor"));
    if (TKVRDataField* f = m_grid->GridModel()->FieldAt(index.column())) {
        // Only field types with a mask get one; TypeKey(), PostEdit() and setEditorData() treat a
        // masked editor differently.
        const QString mask = EditMaskFor(f->FieldType());
        if (!mask.isEmpty()) editor->setInputMask(mask);
    }
    // The grid reaches the open editor through this pointer, and openEditor() takes it as the sign
    // that the edit began.
    m_grid->m_editor = editor;
    return editor;
}

void TKVRDataGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) return;
    line->setText(index.data(Qt::EditRole).toString());
    line->setCursorPosition(0);
    // Without a mask the whole text is selected, so the first key replaces it. With a mask just
    // the first place is, so that typing overwrites one character at a time.
    if (line->inputMask().isEmpty()) line->selectAll();
    else line->setSelection(0, 1);
}

void TKVRDataGridDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
    // The view commits an open editor when the current cell changes by mouse.
    auto* line = qobject_cast<QLineEdit*>(editor);
    // An editor that the grid has already let go, by posting or cancelling, must not store its
    // text again.
    if (!line || line != m_grid->m_editor) return;
    TKVRDataGridModel* model = m_grid->GridModel();
    TKVRDataRecord* record = model->RecordAt(index.row());
    TKVRDataField* field = model->FieldAt(index.column());
    // Unchanged text is not written back.
    if (!record || !field || line->text() == TKVRDataGridModel::CellText(record, field)) return;
    QString error;
    if (!model->StoreText(record, field, line->text(), &error)) ReportError(error);
}

void TKVRDataGridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QRect r = option.rect;
    // The editor stops short of the button, which the grid paints itself; mouse presses there
    // reach the grid and not the editor.
    if (m_grid->HasEditButton(index.column())) r.setRight(r.right() - TKVRDataGrid::EditButtonWidth);
    editor->setGeometry(r);
}

bool TKVRDataGridDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* editor = qobject_cast<QLineEdit*>(object);
    // The filter gets the editor's events before the editor does: true keeps an event from it,
    // false lets it through.
    if (!editor) return QStyledItemDelegate::eventFilter(object, event);
    if (event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        const int key = ke->key();
        // Shortcuts such as Ctrl+C then act on the editor's own text and not on the grid's cells.
        if ((ke->modifiers() & Qt::ControlModifier) && key != Qt::Key_Z) return false;
        switch (key) {
        case Qt::Key_Escape: m_grid->CancelEdit(); return true;
        case Qt::Key_Down:
            // Shift+Down opens the popup; a plain Down goes on to the grid with the other
            // navigation keys.
            if (ke->modifiers() & Qt::ShiftModifier) {
                m_grid->EditButtonClick();
                return true;
            }
            [[fallthrough]];
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Up:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The grid stores the edit and then moves, or stays in the cell if the value is
            // refused.
            m_grid->keyPressEvent(ke);
            return true;
        default: break;
        }
        const QString text = ke->text();
        // The typing rule sees a character before the line edit does; one it does not use is
        // entered in the normal way.
        if (!text.isEmpty() && (text[0].unicode() >= 32 || text[0].unicode() == 8) && m_grid->TypeKey(text[0])) return true;
        return false;
    }
    if (event->type() == QEvent::FocusOut) {
        // The popup editor takes the focus while it is open; the edit stays.
        if (m_grid->PopupForm() && m_grid->PopupForm()->isVisible()) return false;
        // The base class would commit the text and close the editor when the focus leaves.
        // Returning here without calling it keeps the edit open.
        return false;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
