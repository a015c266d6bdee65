/*
 * Runs the query builder dialog: tables dragged onto a canvas become panels, fields dragged
 * between panels become joins, and ticked fields become grid columns to sort, aggregate, group and
 * filter. m_design holds the query; user actions change it through TQueryForm methods, which then
 * refresh the panels, grid and join lines from it. The design is turned into SQL in an editable
 * memo, and it is the memo's text that is run, exported and saved. Result model, where dialog and
 * export set all use the one connection, so they must let go of it before it is closed.
 */
#include "data/ui/SQLQueryForm.h"

#include "data/AtomicFileSet.h"
#include "data/SqlStatement.h"
#include "data/ui/DatabaseConnectionForm.h"
#include "data/ui/SQLDBQueryWhereForm.h"
#include "display/ui/DialogHelp.h"
#include "model/ErrorReporter.h"
#include "model/TextCodec.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The sort and group captions are stored in the design as they stand, and SetGridValue() accepts
// no others, so rewording one changes what the design holds.
const QStringList kSortItems{QStringLiteral("None"), QStringLiteral("Ascending"), QStringLiteral("Descending")};
const QStringList kFunctionItems{QStringLiteral("None"),    QStringLiteral("Sum"),     QStringLiteral("Average"),
                                 QStringLiteral("Maximum"), QStringLiteral("Minimum"), QStringLiteral("Count")};
const QStringList kGroupItems{QStringLiteral("None"), QStringLiteral("Grouped")};

// Turns a caption of the function box into the text kept in the design: "Average" becomes "AVG",
// while "Sum", "Count" and "None" pass through unchanged.
QString FunctionCode(const QString& item) {
    if (item == QLatin1String("Average")) return QStringLiteral("AVG");
    if (item == QLatin1String("Maximum")) return QStringLiteral("MAX");
    if (item == QLatin1String("Minimum")) return QStringLiteral("MIN");
    return item;
}

// The reverse of FunctionCode(), needed to preselect the box: the stored "AVG" is not one of its
// items, "Average" is.
QString FunctionItem(const QString& code) {
    if (code == QLatin1String("AVG")) return QStringLiteral("Average");
    if (code == QLatin1String("MAX")) return QStringLiteral("Maximum");
    if (code == QLatin1String("MIN")) return QStringLiteral("Minimum");
    return code;
}

// The table list: dragging a table name carries it in the builder's table format.
class TTableTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    // Carries the first item only, as UTF-8, which HandleDrop() decodes the same way. A null
    // result means that no drag starts. The caller takes ownership of the returned object.
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
        if (items.isEmpty()) return nullptr;
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(kQueryTableMime), items.first()->text(0).toUtf8());
        return data;
    }
    QStringList mimeTypes() const override { return {QString::fromLatin1(kQueryTableMime)}; }
};

// The join lines, drawn over the panels; it lets the mouse through.
class TJoinOverlay : public QWidget {
public:
    TJoinOverlay(TQueryForm* form, QWidget* parent) : QWidget(parent), m_form(form) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(Qt::black, 2));
        TVisualQueryDesign& d = m_form->Design();
        for (const TQueryTable& t : d.Tables) {
            TFieldsPanel* target = m_form->Panel(t.Id);
            if (!target) continue;
            for (const TLinkedFields& e : t.Links) {
                // Only Kind 0 entries are drawn: there ThisField is a field of this table and
                // OtherField one of the panel OtherPanel. Kind 1 entries serve RefreshPanel() as
                // the mark of the source side and are not lines of their own.
                if (e.Kind != 0) continue;
                TFieldsPanel* source = m_form->Panel(e.OtherPanel);
                if (!source) continue;
                const int ty = RowCentre(target, e.ThisField);
                const int sy = RowCentre(source, e.OtherField);
                const QRect tr = target->geometry();
                const QRect sr = source->geometry();
                QPolygon line;
                // The line leaves the target on the side that faces the source, with stubs of 10
                // pixels. A target at x 0 and 140 wide has its centre at 69 and its right edge at
                // 139; with a source starting at 200 the points lie at x 139, 149, 190 and 200.
                // Otherwise it runs from the target's left edge to the source's right edge.
                if (tr.center().x() < sr.left()) {
                    line << QPoint(tr.right(), ty) << QPoint(tr.right() + 10, ty) << QPoint(sr.left() - 10, sy) << QPoint(sr.left(), sy);
                } else {
                    line << QPoint(tr.left(), ty) << QPoint(tr.left() - 10, ty) << QPoint(sr.right() + 10, sy) << QPoint(sr.right(), sy);
                }
                painter.drawPolyline(line);
            }
        }
    }

private:
    // Gives the height of a field's row in canvas coordinates, which are also the overlay's, as
    // the overlay covers the canvas from its origin. A field that is not in the list gets the
    // middle of the caption.
    int RowCentre(TFieldsPanel* panel, const QString& field) const {
        const QList<QListWidgetItem*> items = panel->List->findItems(field, Qt::MatchExactly);
        if (items.isEmpty()) return panel->geometry().top() + TFieldsPanel::kCaptionHeight / 2;
        // The rectangle is relative to the list's viewport and has to be mapped before it can be
        // compared with panel positions.
        QRect r = panel->List->visualItemRect(items.first());
        int y = panel->List->viewport()->mapTo(parentWidget(), r.center()).y();
        // A row scrolled out of its list: the line ends at the list's edge.
        const int top = panel->List->mapTo(parentWidget(), QPoint(0, 0)).y();
        // With a list from 120 to 220, a row at 90 gives 120 and a row at 300 gives 220.
        return std::clamp(y, top, top + panel->List->height());
    }
    TQueryForm* m_form;
};
} // namespace

// ---------------------------------------------------------------------------

TQueryCheckListBox::TQueryCheckListBox(TQueryForm* form, int panelId, QWidget* parent)
    : QListWidget(parent), m_form(form), m_panelId(panelId) {
    setAcceptDrops(true);
    setDragEnabled(false); // drags are started by hand, in the builder's format
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

// sizeHintForRow() is -1 for an empty list; the height is then estimated from the font, so that
// CreatePanel() has a positive value to work with.
int TQueryCheckListBox::ItemHeight() const {
    const int h = sizeHintForRow(0);
    return h > 0 ? h : fontMetrics().height() + 4;
}

// The position is kept because a drag starts only later, in mouseMoveEvent(), and must carry the
// row that was pressed, not the one the cursor has reached by then.
void TQueryCheckListBox::mousePressEvent(QMouseEvent* event) {
    m_pressPos = event->pos();
    m_form->SetCurrentPanel(m_panelId);
    QListWidget::mousePressEvent(event);
}

void TQueryCheckListBox::mouseMoveEvent(QMouseEvent* event) {
    // Small movements during a click do not start a drag. The distance is the sum of both axes:
    // with a start distance of 10, a move by (6, 5) counts as 11 and starts one.
    if ((event->buttons() & Qt::LeftButton) && (event->pos() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        QListWidgetItem* item = itemAt(m_pressPos);
        if (item) {
            auto* data = new QMimeData;
            // The payload is the panel id, a newline and the field, such as "3", newline, "Name".
            // HandleDrop() and SourcePanelOf() both depend on this layout.
            data->setData(QString::fromLatin1(kQueryFieldMime), (QString::number(m_panelId) + QLatin1Char('\n') + item->text()).toUtf8());
            auto* drag = new QDrag(this);
            drag->setMimeData(data);
            // exec() returns only when the drag has ended, so a drop on another panel, and the
            // join it makes, is handled inside this call. The base class is then skipped, as the
            // move has been used up.
            drag->exec(Qt::LinkAction | Qt::CopyAction);
            return;
        }
    }
    QListWidget::mouseMoveEvent(event);
}

namespace {
// Reads the panel id in front of the first newline. A missing format or a text that is no number
// gives -1.
int SourcePanelOf(const QMimeData* data) {
    const QList<QByteArray> parts = data->data(QString::fromLatin1(kQueryFieldMime)).split('\n');
    bool ok = false;
    const int id = parts.isEmpty() ? -1 : parts[0].toInt(&ok);
    return ok ? id : -1;
}
} // namespace

// Fields dragged from this same panel are refused, so the cursor shows at once that no join is
// possible here. HandleDrop() checks the same rule again at the drop.
void TQueryCheckListBox::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasFormat(QString::fromLatin1(kQueryFieldMime)) && SourcePanelOf(event->mimeData()) != m_panelId)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TQueryCheckListBox::dragMoveEvent(QDragMoveEvent* event) {
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kQueryFieldMime)) || SourcePanelOf(event->mimeData()) == m_panelId) {
        event->ignore();
        return;
    }
    // Raising the panel under the cursor makes a partly covered target usable during the drag. The
    // current row follows the cursor to show which field would be joined; the drop itself goes by
    // its position, not by this selection.
    m_form->BringToFront(m_panelId);
    setFocus();
    if (QListWidgetItem* item = itemAt(event->position().toPoint())) setCurrentItem(item);
    event->acceptProposedAction();
}

void TQueryCheckListBox::dropEvent(QDropEvent* event) {
    if (m_form->HandleDrop(event->mimeData(), this, event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// ---------------------------------------------------------------------------

TFieldsPanel::TFieldsPanel(TQueryForm* form, int id, const QString& caption, QWidget* parent)
    : QFrame(parent), m_form(form), m_id(id) {
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setLineWidth(1);
    resize(140, 200);
    Caption = new QLabel(caption, this);
    Caption->setFrameShape(QFrame::Panel);
    Caption->setFrameShadow(QFrame::Sunken);
    Caption->setAutoFillBackground(true);
    Caption->setFixedHeight(kCaptionHeight);
    Caption->setIndent(3);
    // The label does not move anything itself; its mouse events are taken in eventFilter(), which
    // drags the whole panel.
    Caption->installEventFilter(this);
    Caption->setCursor(Qt::SizeAllCursor);
    MenuButton = new QToolButton(this);
    MenuButton->setText(QStringLiteral(">>"));
    QFont bold = MenuButton->font();
    bold.setBold(true);
    MenuButton->setFont(bold);
    MenuButton->setFixedSize(18, kCaptionHeight - 2);
    MenuButton->setCursor(Qt::PointingHandCursor);
    MenuButton->setAutoRaise(true);
    List = new TQueryCheckListBox(form, id, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(0);
    bar->addWidget(Caption, 1);
    bar->addWidget(MenuButton);
    layout->addLayout(bar);
    layout->addWidget(List, 1);
    SetActiveCaption(false);
    // The menu is shared by all panels and its actions work on the form's current panel, so this
    // panel has to be made current before the menu opens.
    connect(MenuButton, &QToolButton::clicked, this, [this] {
        m_form->SetCurrentPanel(m_id);
        m_form->JoinPopupMenu->popup(QCursor::pos());
    });
}

// An active caption takes the palette's highlight colours, an inactive one ends with Mid as
// background and Light as text.
void TFieldsPanel::SetActiveCaption(bool active) {
    QPalette p = Caption->palette();
    p.setColor(QPalette::Window, palette().color(active ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
    p.setColor(QPalette::WindowText, palette().color(active ? QPalette::Active : QPalette::Inactive, QPalette::HighlightedText));
    if (!active) {
        p.setColor(QPalette::Window, palette().color(QPalette::Mid));
        p.setColor(QPalette::WindowText, palette().color(QPalette::Light));
    }
    Caption->setPalette(p);
}

bool TFieldsPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != Caption) return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) break;
        m_moving = true;
        // Keeps the distance between the cursor on the screen and the panel on the canvas. With
        // the cursor at (500, 400) and the panel at (40, 30) it is (460, 370); moving the cursor
        // to (520, 390) then puts the panel at (60, 20).
        m_offset = e->globalPosition().toPoint() - pos();
        m_form->SetCurrentPanel(m_id);
        m_form->BringToFront(m_id);
        SetActiveCaption(true);
        return true;
    }
    case QEvent::MouseMove:
        if (m_moving) {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPoint to = e->globalPosition().toPoint() - m_offset;
            // Negative positions are cut to 0, because MovePanel() lets the canvas grow to the
            // right and downwards only; a panel beyond the left or top edge could not be scrolled
            // to.
            m_form->MovePanel(m_id, QPoint(std::max(0, to.x()), std::max(0, to.y())));
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        m_moving = false;
        return true;
    default: break;
    }
    return QFrame::eventFilter(watched, event);
}

void TFieldsPanel::enterEvent(QEnterEvent* event) {
    SetActiveCaption(true);
    QFrame::enterEvent(event);
}

void TFieldsPanel::leaveEvent(QEvent* event) {
    // During a move the cursor can run ahead of the panel, for example when the position is held
    // at 0. The caption stays active until the move is over.
    if (!m_moving) SetActiveCaption(false);
    QFrame::leaveEvent(event);
}

// ---------------------------------------------------------------------------

TQueryCanvas::TQueryCanvas(TQueryForm* form, QWidget* parent) : QWidget(parent), m_form(form) {
    setAcceptDrops(true);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Base));
    setPalette(p);
    setToolTip(QStringLiteral("To open a table drag it to the left window"));
    Overlay = new TJoinOverlay(form, this);
}

// The overlay is not in a layout, so it must follow the canvas here; join lines outside its old
// area would otherwise be cut off.
void TQueryCanvas::resizeEvent(QResizeEvent* event) {
    Overlay->setGeometry(rect());
    QWidget::resizeEvent(event);
}

// The canvas takes table names only. A field dragged over a free area is ignored; it needs a row
// of another panel as its target.
void TQueryCanvas::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasFormat(QString::fromLatin1(kQueryTableMime)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TQueryCanvas::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasFormat(QString::fromLatin1(kQueryTableMime)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TQueryCanvas::dropEvent(QDropEvent* event) {
    if (m_form->HandleDrop(event->mimeData(), this, event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// ---------------------------------------------------------------------------

TQueryForm::TQueryForm(QWidget* parent, TSecretStore* secrets, TConnectionPrompt* prompt)
    : QDialog(parent), m_secrets(secrets), m_prompt(prompt) {
    // A prompt that is passed in stays the caller's and must live as long as the form, since
    // OpenVisualQuery() uses it. Without one the form makes and owns its own.
    if (!m_prompt) {
        m_ownPrompt = std::make_unique<TConnectionPromptDialogs>(this);
        m_prompt = m_ownPrompt.get();
    }
    OnApplySQL = DefaultOnApplySQL();
    BuildUi();
    UpdateButtons();
}

// Returns a reference to one shared handler, so assigning to the result sets what forms created
// afterwards start with. A form's own OnApplySQL can still be replaced, as ShowQueryBuilder()
// does.
TSQLApplyEvent& TQueryForm::DefaultOnApplySQL() {
    static TSQLApplyEvent handler;
    return handler;
}

TQueryForm::~TQueryForm() { ReleaseConnection(); }

// Order matters: Qt expects queries and copies of a QSqlDatabase handle to be gone before their
// connection is removed. So both models, the where dialog's handle and the export set go first,
// and the connection is closed last. The destructor calls this again after closeEvent() has
// already done so.
void TQueryForm::ReleaseConnection() {
    ResultModel->Clear();
    WhereForm->ValuesModel->Clear();
    WhereForm->Database = QSqlDatabase();
    m_exportSet.reset();
    m_connection.Close();
    m_connected = false;
}

void TQueryForm::BuildUi() {
    setObjectName(QStringLiteral("QueryForm"));
    setWindowTitle(QStringLiteral("Build Query"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    resize(900, 650);
    // One where dialog is built and reused for each column. It must exist before
    // ReleaseConnection() can run, which clears its model.
    WhereForm = new TFormSQLQueryWhere(this);

    auto* toolbar = new QToolBar(this);
    toolbar->setOrientation(Qt::Vertical);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto action = [&](const QString& caption, const QString& hint) {
        QAction* a = toolbar->addAction(caption);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        return a;
    };
    ToolButtonSaveVisualSQL = action(QStringLiteral("&Save"), QStringLiteral("Save Visual SQL"));
    ToolButtonOpenVisualSQL = action(QStringLiteral("&Open"), QStringLiteral("Open Visual SQL File"));
    ToolButtonDelete = action(QStringLiteral("&Delete"), QStringLiteral("Deletes All Visible Tables"));
    ToolButtonCreateSQL = action(QStringLiteral("&Build"), QStringLiteral("Create SQL Text"));
    ToolButtonRunQuery = action(QStringLiteral("&Test"), QStringLiteral("Test Run SQL Text"));
    ToolButton2 = action(QStringLiteral("E&xit"), QStringLiteral("Exit Query Builder"));
    ToolButtonHelp = action(QStringLiteral("&Help"), QStringLiteral("Online Help"));

    Canvas = new TQueryCanvas(this, nullptr);
    Canvas->setMinimumSize(600, 300);
    CanvasScroll = new QScrollArea(this);
    CanvasScroll->setWidget(Canvas);
    // The canvas fills the visible area and scroll bars appear once its minimum size exceeds that
    // area; MovePanel() raises this minimum to fit the panels.
    CanvasScroll->setWidgetResizable(true);

    BitBtn1 = new QPushButton(QStringLiteral("Open &Database"), this);
    TreeViewTables = new TTableTree(this);
    TreeViewTables->setHeaderHidden(true);
    TreeViewTables->setRootIsDecorated(false);
    TreeViewTables->setSortingEnabled(true);
    TreeViewTables->sortByColumn(0, Qt::AscendingOrder);
    TreeViewTables->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeViewTables->setDragEnabled(true);
    TreeViewTables->setDragDropMode(QAbstractItemView::DragOnly);
    TreeViewTables->setToolTip(QStringLiteral("To open a table drag it to the left window"));
    auto* tablesBox = new QWidget(this);
    auto* tablesLayout = new QVBoxLayout(tablesBox);
    tablesLayout->setContentsMargins(0, 0, 0, 0);
    tablesLayout->addWidget(BitBtn1);
    tablesLayout->addWidget(TreeViewTables, 1);

    auto* top = new QSplitter(Qt::Horizontal, this);
    top->addWidget(CanvasScroll);
    top->addWidget(tablesBox);
    top->setStretchFactor(0, 1);
    top->setStretchFactor(1, 0);
    top->setSizes({700, 180});

    Pages = new QTabWidget(this);
    // "Relations"
    StringGridFields = new QTableWidget(kVqfGridRows, 2, this);
    StringGridFields->horizontalHeader()->hide();
    StringGridFields->verticalHeader()->hide();
    StringGridFields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGridFields->setSelectionMode(QAbstractItemView::SingleSelection);
    // The editors are children of the grid's viewport, so the rectangle of a cell can be used
    // directly as their geometry. One of each kind serves all columns; m_editColumn and m_editRow
    // tell which cell it is editing.
    ComboBoxSort = new QComboBox(StringGridFields->viewport());
    ComboBoxSort->addItems(kSortItems);
    ComboBoxFunctions = new QComboBox(StringGridFields->viewport());
    ComboBoxFunctions->addItems(kFunctionItems);
    ComboBoxGroup = new QComboBox(StringGridFields->viewport());
    ComboBoxGroup->addItems(kGroupItems);
    ButtonWhere = new QToolButton(StringGridFields->viewport());
    ButtonWhere->setText(QStringLiteral(">>"));
    HideEditors();
    Pages->addTab(StringGridFields, QStringLiteral("Relations"));
    // "SQL"
    auto* sqlPage = new QWidget(this);
    MemoSQL = new QPlainTextEdit(sqlPage);
    MemoSQL->setLineWrapMode(QPlainTextEdit::NoWrap);
    ButtonOpenSQL = new QPushButton(QStringLiteral("Op&en"), sqlPage);
    ButtonOpenSQL->setToolTip(QStringLiteral("Open SQL File"));
    ButtonSaveSQL = new QPushButton(QStringLiteral(" S&ave "), sqlPage);
    ButtonSaveSQL->setToolTip(QStringLiteral("Save SQL Text"));
    ButtonClearSQL = new QPushButton(QStringLiteral("&Clear"), sqlPage);
    ButtonClearSQL->setToolTip(QStringLiteral("Clear SQL Text"));
    auto* sqlButtons = new QVBoxLayout;
    sqlButtons->addWidget(ButtonOpenSQL);
    sqlButtons->addWidget(ButtonSaveSQL);
    sqlButtons->addWidget(ButtonClearSQL);
    sqlButtons->addStretch(1);
    auto* sqlLayout = new QHBoxLayout(sqlPage);
    sqlLayout->addWidget(MemoSQL, 1);
    sqlLayout->addLayout(sqlButtons);
    Pages->addTab(sqlPage, QStringLiteral("SQL"));
    // "Result"
    auto* resultPage = new QWidget(this);
    DBGridEhTest = new QTableView(resultPage);
    ResultModel = new TSqlResultModel(this);
    DBGridEhTest->setModel(ResultModel);
    DBGridEhTest->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEhTest->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEhTest->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ButtonExport = new QPushButton(QStringLiteral("Exp&ort"), resultPage);
    ButtonExport->setToolTip(QStringLiteral("Open Table In Main Window"));
    ButtonSaveTable = new QPushButton(QStringLiteral(" Sa&ve "), resultPage);
    ButtonSaveTable->setToolTip(QStringLiteral("Save Table"));
    ButtonSaveTable->setEnabled(false);
    auto* resultButtons = new QVBoxLayout;
    resultButtons->addWidget(ButtonExport);
    resultButtons->addWidget(ButtonSaveTable);
    resultButtons->addStretch(1);
    auto* resultLayout = new QHBoxLayout(resultPage);
    resultLayout->addWidget(DBGridEhTest, 1);
    resultLayout->addLayout(resultButtons);
    Pages->addTab(resultPage, QStringLiteral("Result"));

    auto* main = new QSplitter(Qt::Vertical, this);
    main->addWidget(top);
    main->addWidget(Pages);
    main->setSizes({380, 240});
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(toolbar);
    layout->addWidget(main, 1);

    // Each action reads m_currentPanel when it is chosen, not when the menu is built. After a
    // table is closed this is -1 until another panel becomes current.
    JoinPopupMenu = new QMenu(this);
    JoinPopupMenu->addAction(QStringLiteral("Undo All Joins"), this, [this] { UndoAllJoins(m_currentPanel); });
    JoinPopupMenu->addAction(QStringLiteral("Sort Fields"), this, [this] { SortFields(m_currentPanel); });
    JoinPopupMenu->addAction(QStringLiteral("Sellect All Fields"), this, [this] { SelectAllFields(m_currentPanel); });
    JoinPopupMenu->addAction(QStringLiteral("Close Table"), this, [this] { CloseTable(m_currentPanel); });

    RefreshGrid();

    connect(ToolButtonSaveVisualSQL, &QAction::triggered, this, [this] {
        const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Save RYN Visual Query File"), QString(),
                                                          QStringLiteral("Visual Query File (*.vqf)"));
        if (name.isEmpty()) return;
        // The ending is compared without regard to case: "a.VQF" stays as it is, "a.txt" becomes
        // "a.txt.vqf".
        SaveVisualQuery(name.endsWith(QLatin1String(".vqf"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".vqf"));
    });
    connect(ToolButtonOpenVisualSQL, &QAction::triggered, this, [this] {
        // The question is asked from two tables on; a single open table is replaced without
        // asking.
        if (m_design.Tables.size() >= 2 &&
            !AskYesNo(QStringLiteral("This will clear all the current tables.  Do you want to continue?")))
            return;
        const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Open RYN Visual Query File"), QString(),
                                                          QStringLiteral("Visual Query File (*.vqf)"));
        if (!name.isEmpty()) OpenVisualQuery(name);
    });
    connect(ToolButtonDelete, &QAction::triggered, this, &TQueryForm::ToolButtonDeleteClick);
    connect(ToolButtonCreateSQL, &QAction::triggered, this, &TQueryForm::ToolButtonCreateSQLClick);
    connect(ToolButtonRunQuery, &QAction::triggered, this, &TQueryForm::ToolButtonRunQueryClick);
    connect(ToolButton2, &QAction::triggered, this, &QDialog::close);
    connect(ToolButtonHelp, &QAction::triggered, this, [this] {
        if (RYNOnHelp) RYNOnHelp(this, HelpTopic());
    });
    connect(BitBtn1, &QPushButton::clicked, this, &TQueryForm::SpeedButtonGetDBClick);
    connect(StringGridFields, &QTableWidget::cellClicked, this, &TQueryForm::CellClicked);
    auto comboChosen = [this](QComboBox* box) {
        // activated is sent for a choice made by the user only, so the preselection in
        // CellClicked() does not write back into the design. The value is stored before
        // HideEditors() resets the cell it belongs to.
        connect(box, &QComboBox::activated, this, [this, box] {
            if (m_editColumn > 0) SetGridValue(m_editColumn, m_editRow, box->currentText());
            HideEditors();
        });
    };
    comboChosen(ComboBoxSort);
    comboChosen(ComboBoxFunctions);
    comboChosen(ComboBoxGroup);
    connect(ButtonWhere, &QToolButton::clicked, this, [this] {
        // Copied first, because HideEditors() sets m_editColumn to -1.
        const int column = m_editColumn;
        HideEditors();
        if (column > 0) EditWhere(column);
    });
    // Typing in the memo makes its text count as up to date with the design, so SaveVisualQuery()
    // stores a hand-edited statement instead of building over it.
    connect(MemoSQL, &QPlainTextEdit::textChanged, this, [this] {
        if (m_settingSql) return;
        m_design.DesignChanged = false;
        UpdateButtons();
    });
    connect(ButtonOpenSQL, &QPushButton::clicked, this, [this] {
        const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Open SQL File"), QDir::currentPath(),
                                                          QStringLiteral("SQL (*.sql);;Text (*.txt);;All (*)"));
        if (name.isEmpty()) return;
        QFile f(name);
        // The size is checked before reading, so an oversized file never gets into memory or the
        // memo; it is reported like one that cannot be opened.
        if (!f.open(QIODevice::ReadOnly) || f.size() > kVqfMaxFileSize) {
            ReportError(QStringLiteral("The file \"%1\" could not be read.").arg(name));
            return;
        }
        SetSqlText(QString::fromUtf8(f.readAll()));
    });
    connect(ButtonSaveSQL, &QPushButton::clicked, this, [this] {
        QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Save SQL Text"), QDir::currentPath(),
                                                    QStringLiteral("SQL (*.sql)"));
        if (name.isEmpty()) return;
        // An ending the user typed is respected: "q" becomes "q.sql", "q.txt" stays.
        if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".sql");
        QString error;
        if (!WriteFileAtomically(name, SqlText().toUtf8(), error)) ReportError(error);
    });
    connect(ButtonClearSQL, &QPushButton::clicked, this, [this] { SetSqlText(QString()); });
    connect(ButtonExport, &QPushButton::clicked, this, &TQueryForm::ExportClick);
    connect(Pages, &QTabWidget::currentChanged, this, [this] { UpdateButtons(); });
    InstallHelpKey(this, HelpTopic(), &RYNOnHelp);
}

// Null for an id without a panel, including the -1 of m_currentPanel, so callers have to check the
// result.
TFieldsPanel* TQueryForm::Panel(int id) const {
    auto it = m_panels.find(id);
    return it == m_panels.end() ? nullptr : it->second.data();
}

QPoint TQueryForm::CanvasOrigin() const { return QPoint(0, 0); }

// Has to be called after each change to the table list, the connection or the result, as nothing
// else updates these buttons. A test run needs both a text that is not blank and an open
// connection.
void TQueryForm::UpdateButtons() {
    const bool tables = !m_design.Tables.isEmpty();
    ToolButtonSaveVisualSQL->setEnabled(tables);
    ToolButtonCreateSQL->setEnabled(tables);
    ToolButtonRunQuery->setEnabled(!MemoSQL->toPlainText().trimmed().isEmpty() && m_connected);
    ButtonExport->setEnabled(ResultModel->IsActive());
}

void TQueryForm::ListTables() {
    TreeViewTables->clear();
    for (const QString& t : m_connection.Tables()) new QTreeWidgetItem(TreeViewTables, QStringList{t});
}

// The old design and connection are given up before the new one is tried, so a failure leaves the
// form without either. m_params is set only on success and until then holds the previous values.
bool TQueryForm::ConnectDatabase(const TConnectionParams& params, const QString& password) {
    ToolButtonDeleteClick();
    ReleaseConnection();
    TreeViewTables->clear();
    QString error;
    if (!m_connection.Open(params, password, true, &error)) {
        ReportError(error);
        UpdateButtons();
        return false;
    }
    m_params = params;
    m_connected = true;
    m_tableType = params.Kind == TDatabaseKind::dkAccess ? qttAccess : qttOther;
    ListTables();
    UpdateButtons();
    return true;
}

void TQueryForm::SpeedButtonGetDBClick() {
    ToolButtonDeleteClick();
    TFormDatabaseConnection dialog(this);
    dialog.RYNOnHelp = RYNOnHelp;
    dialog.SetParams(m_params);
    dialog.LoadPassword(m_secrets);
    if (dialog.exec() != QDialog::Accepted) return;
    const TConnectionParams params = dialog.Params();
    // A blank database name is treated like a cancel: no password is stored and the present
    // connection stays open.
    if (params.Database.isEmpty()) return;
    dialog.StorePassword(m_secrets);
    ConnectDatabase(params, dialog.Password());
}

// Common end of all drops; the return value tells the event handler whether to accept. Table names
// count only on the canvas, fields only on a row of a list that belongs to another panel.
bool TQueryForm::HandleDrop(const QMimeData* data, QWidget* target, QPoint pos) {
    if (!data) return false;
    if (data->hasFormat(QString::fromLatin1(kQueryTableMime))) {
        if (target != Canvas) return false;
        const QString table = QString::fromUtf8(data->data(QString::fromLatin1(kQueryTableMime)));
        return OpenTableAt(table, pos) >= 0;
    }
    if (data->hasFormat(QString::fromLatin1(kQueryFieldMime))) {
        auto* list = qobject_cast<TQueryCheckListBox*>(target);
        if (!list) return false;
        const QString text = QString::fromUtf8(data->data(QString::fromLatin1(kQueryFieldMime)));
        // Split at the first newline: for "3", newline, "Name" the source is 3 and the field
        // starts at index 2. Any further newline would stay part of the field name.
        const int newline = int(text.indexOf(QLatin1Char('\n')));
        if (newline < 0) return false;
        bool ok = false;
        const int source = text.left(newline).toInt(&ok);
        if (!ok || source == list->PanelId()) return false;
        QListWidgetItem* item = list->itemAt(pos);
        if (!item) return false;
        return JoinFields(source, text.mid(newline + 1), list->PanelId(), item->text());
    }
    return false;
}

// Returns the id of the new table or -1. The fields are read before the design is touched, so a
// table that cannot be read leaves no trace in it.
int TQueryForm::OpenTableAt(const QString& table, QPoint pos) {
    if (!m_connected) {
        ReportError(QStringLiteral("Open a database first."), TMessageKind::mkWarning);
        return -1;
    }
    QString error;
    const auto fields = ListTableFields(m_connection.Database(), table, &error);
    if (!fields) {
        ReportError(error);
        return -1;
    }
    Pages->setCurrentIndex(0);
    const std::optional<int> id = m_design.OpenTable(table, m_params.Database, fields->first, fields->second, pos);
    if (!id) {
        ReportError(QStringLiteral("Too many tables opened.  Close all tables to reset the alias."));
        return -1;
    }
    CreatePanel(*m_design.Table(*id));
    UpdateButtons();
    return *id;
}

void TQueryForm::CreatePanel(const TQueryTable& table) {
    auto* panel = new TFieldsPanel(this, table.Id, table.Table, Canvas);
    // Registered before RefreshPanel() and MovePanel(), which both look the panel up by id and
    // would do nothing without this entry.
    m_panels[table.Id] = panel;
    panel->move(table.Pos);
    RefreshPanel(table.Id);
    const int rows = int(table.Fields.size());
    // Tall enough for all rows and one spare: five fields with rows of 20 give 120 pixels, plus
    // the caption and 4 for the frame.
    panel->resize(140, (rows + 1) * panel->List->ItemHeight() + TFieldsPanel::kCaptionHeight + 4);
    panel->show();
    // Connected after the list was filled, so filling it does not reach the design. The id is
    // captured, not the table reference, because the design's list can change while the panel
    // lives.
    connect(panel->List, &QListWidget::itemChanged, this, [this, id = table.Id](QListWidgetItem* item) {
        if (m_settingSql) return;
        SetFieldChecked(id, item->text(), item->checkState() == Qt::Checked);
    });
    m_currentPanel = table.Id;
    Canvas->Overlay->raise();
    MovePanel(table.Id, table.Pos);
}

void TQueryForm::RefreshPanel(int id) {
    TFieldsPanel* panel = Panel(id);
    const TQueryTable* t = m_design.Table(id);
    if (!panel || !t) return;
    // The former value is put back at the end instead of false, so a call made while the guard is
    // already set does not lift it too early.
    const bool was = m_settingSql;
    m_settingSql = true; // item changes below are not the user's
    // The items are kept when the fields are the same (this may run inside the
    // list's own item signal); only their states change.
    bool same = panel->List->count() == t->Fields.size();
    // Names and order must both match. After SortFields() the order differs, so the items are
    // built anew.
    for (int i = 0; same && i < panel->List->count(); ++i) same = panel->List->item(i)->text() == t->Fields[i];
    if (!same) {
        panel->List->clear();
        for (const QString& field : t->Fields) {
            auto* item = new QListWidgetItem(field, panel->List);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            // An item shows (and takes clicks on) its tick box only once it has a check state.
            item->setCheckState(Qt::Unchecked);
        }
    }
    for (int i = 0; i < panel->List->count(); ++i) {
        QListWidgetItem* item = panel->List->item(i);
        const QString field = item->text();
        const Qt::CheckState state = t->IsChecked(field) ? Qt::Checked : Qt::Unchecked;
        if (item->checkState() != state) item->setCheckState(state);
        bool target = false;
        bool source = false;
        // A field can be the target of one join and the source of another. Both make it bold, and
        // the target's red wins over the source's blue.
        for (const TLinkedFields& e : t->Links) {
            if (e.Kind == 0 && e.ThisField == field) target = true;
            if (e.Kind == 1 && e.OtherField == field) source = true;
        }
        QFont f = panel->List->font();
        f.setBold(target || source);
        item->setFont(f);
        item->setForeground(target ? QColor(Qt::red) : source ? QColor(Qt::blue) : panel->List->palette().color(QPalette::Text));
    }
    m_settingSql = was;
}

void TQueryForm::RefreshAll() {
    for (const TQueryTable& t : m_design.Tables) RefreshPanel(t.Id);
    RefreshGrid();
    Canvas->Overlay->update();
    UpdateButtons();
}

void TQueryForm::SetFieldChecked(int id, const QString& field, bool checked) {
    // The open editor remembers its column by number. Ticking or clearing a field can shift the
    // columns, and a choice would then land in the wrong one.
    HideEditors();
    m_design.CheckField(id, field, checked);
    RefreshPanel(id);
    RefreshGrid();
    Pages->setCurrentIndex(0);
}

// False when the design refuses the join; nothing is redrawn then and the drop is ignored. On
// success both ends need new colours, besides the new line.
bool TQueryForm::JoinFields(int sourcePanel, const QString& sourceField, int targetPanel, const QString& targetField) {
    if (!m_design.Join(sourcePanel, sourceField, targetPanel, targetField)) return false;
    RefreshPanel(sourcePanel);
    RefreshPanel(targetPanel);
    Canvas->Overlay->update();
    return true;
}

void TQueryForm::MovePanel(int id, QPoint pos) {
    TFieldsPanel* panel = Panel(id);
    TQueryTable* t = m_design.Table(id);
    if (!panel || !t) return;
    // The design and the widget get the same position, so that a saved file restores the layout
    // seen on the screen.
    t->Pos = pos;
    panel->move(pos);
    // The canvas grows to hold every panel.
    QRect bounds(0, 0, 1, 1);
    for (const auto& [key, p] : m_panels)
        if (p) bounds = bounds.united(p->geometry());
    Canvas->setMinimumSize(std::max(600, bounds.right() + 20), std::max(300, bounds.bottom() + 20));
    Canvas->Overlay->update();
}

// Changes the stacking in the design as well as on the screen. The overlay is raised last, or the
// panel would cover the join lines.
void TQueryForm::BringToFront(int id) {
    TFieldsPanel* panel = Panel(id);
    if (!panel) return;
    m_design.BringToFront(id);
    panel->raise();
    Canvas->Overlay->raise();
}

// id is passed by value and so stays usable after the table it was read from is gone. The design
// drops the table before the panel is deleted, and RefreshAll() then brings the remaining panels
// and the grid in line.
void TQueryForm::CloseTable(int id) {
    HideEditors();
    if (!m_design.Table(id)) return;
    m_design.CloseTable(id);
    if (TFieldsPanel* panel = Panel(id)) delete panel;
    m_panels.erase(id);
    if (m_currentPanel == id) m_currentPanel = -1;
    RefreshAll();
}

void TQueryForm::UndoAllJoins(int id) {
    m_design.UndoAllJoins(id);
    RefreshAll();
}

// The join lines end at the rows of their fields, so they have to be drawn again once the rows
// have changed places.
void TQueryForm::SortFields(int id) {
    m_design.SortFields(id);
    RefreshPanel(id);
    Canvas->Overlay->update();
}

void TQueryForm::SelectAllFields(int id) {
    m_design.CheckAll(id);
    RefreshPanel(id);
    RefreshGrid();
}

void TQueryForm::RefreshGrid() {
    const QList<TQueryColumn>& columns = m_design.Columns;
    // Column 0 holds the titles, and at least one more column is shown even when it is blank: no
    // design columns give 2 grid columns, three give 4.
    StringGridFields->setColumnCount(int(std::max<qsizetype>(1, columns.size())) + 1);
    const QStringList& titles = DesignGridTitles();
    for (int r = 0; r < kVqfGridRows; ++r) {
        auto* title = new QTableWidgetItem(titles[r]);
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
        StringGridFields->setItem(r, 0, title);
    }
    for (int c = 0; c < StringGridFields->columnCount() - 1; ++c) {
        const TQueryColumn* col = c < columns.size() ? &columns[c] : nullptr;
        // The order fixes the row numbers that CellClicked() and SetGridValue() use: 4 is Sort, 5
        // Function, 6 Group and 7 Where. All have to change together.
        const QString cells[kVqfGridRows] = {col ? col->Field : QString(),    col ? col->Table : QString(),
                                             col ? col->Alias : QString(),    col ? col->TypeName : QString(),
                                             col ? col->Sort : QString(),     col ? col->Function : QString(),
                                             col ? col->Group : QString(),    col ? col->Where : QString()};
        // setItem() takes ownership and deletes the item that was in the cell before.
        for (int r = 0; r < kVqfGridRows; ++r) StringGridFields->setItem(r, c + 1, new QTableWidgetItem(cells[r]));
    }
    StringGridFields->resizeColumnToContents(0);
}

// Also forgets the edited cell. Callers that change columns use this first, so that no editor
// stays open for a column that has moved or gone.
void TQueryForm::HideEditors() {
    ComboBoxSort->hide();
    ComboBoxFunctions->hide();
    ComboBoxGroup->hide();
    ButtonWhere->hide();
    m_editColumn = m_editRow = -1;
}

void TQueryForm::CellClicked(int row, int column) {
    HideEditors();
    // Grid column 2 belongs to Columns[1]. Clicks on the titles and on the blank filler column are
    // dropped here.
    if (column < 1 || column - 1 >= m_design.Columns.size()) return;
    const QRect cell = StringGridFields->visualRect(StringGridFields->model()->index(row, column));
    const TQueryColumn& c = m_design.Columns[column - 1];
    QComboBox* box = nullptr;
    QString value;
    if (row == 4) {
        box = ComboBoxSort;
        value = c.Sort;
    } else if (row == 5) {
        box = ComboBoxFunctions;
        value = FunctionItem(c.Function);
    } else if (row == 6) {
        box = ComboBoxGroup;
        value = c.Group;
    }
    m_editColumn = column;
    m_editRow = row;
    if (box) {
        box->setGeometry(cell);
        box->setCurrentText(value);
        box->show();
        box->setFocus();
    } else if (row == 7) {
        // A square button at the right end of the cell: for a cell from 100 to 179 and 24 high it
        // starts at x 155.
        ButtonWhere->setGeometry(cell.right() - cell.height(), cell.top(), cell.height(), cell.height());
        ButtonWhere->show();
    } else {
        m_editColumn = m_editRow = -1;
    }
}

// For sort, function and group a value that is not among the box's items is dropped and the design
// keeps its old one; the where text is taken as it comes. The function is converted, as the design
// holds codes and not captions.
void TQueryForm::SetGridValue(int column, int row, const QString& value) {
    if (column < 1 || column - 1 >= m_design.Columns.size()) return;
    TQueryColumn& c = m_design.Columns[column - 1];
    if (row == 4 && kSortItems.contains(value)) c.Sort = value;
    else if (row == 5 && kFunctionItems.contains(value)) c.Function = FunctionCode(value);
    else if (row == 6 && kGroupItems.contains(value)) c.Group = value;
    else if (row == 7) c.Where = value;
    RefreshGrid();
}

void TQueryForm::EditWhere(int column) {
    if (column < 1 || column - 1 >= m_design.Columns.size()) return;
    // A copy, since the dialog runs its own event loop and SetGridValue() later changes the
    // original.
    const TQueryColumn c = m_design.Columns[column - 1];
    WhereForm->setWindowTitle(QStringLiteral("Where Clause For Field: ") + c.Alias + QLatin1Char('.') + c.Field);
    WhereForm->SetText(c.Where);
    WhereForm->Database = m_connection.Database();
    WhereForm->TableName = c.Table;
    WhereForm->FieldName = c.Field;
    WhereForm->Alias = c.Alias;
    WhereForm->RYNOnHelp = RYNOnHelp;
    // A grid cell holds one line, so the lines are joined with spaces; when the clause is edited
    // again it comes up as a single line. A rejected dialog leaves the column as it was.
    if (WhereForm->exec() == QDialog::Accepted) SetGridValue(column, 7, WhereForm->Lines().join(QLatin1Char(' ')));
    WhereForm->ValuesModel->Clear();
    // The dialog outlives this call, so its copy of the handle is dropped here instead of
    // lingering until the connection is closed.
    WhereForm->Database = QSqlDatabase();
}

void TQueryForm::SetSqlText(const QString& text) {
    MemoSQL->setPlainText(text); // clears the design-changed flag through textChanged
    // Needed in addition to the signal, whose handler returns early while m_settingSql is set.
    m_design.DesignChanged = false;
    UpdateButtons();
}

QString TQueryForm::SqlText() const { return MemoSQL->toPlainText(); }

// Works without a connection too, then with a default quoter. If a name cannot be quoted the build
// throws before SetSqlText() is reached, and the memo keeps its former text.
void TQueryForm::ToolButtonCreateSQLClick() {
    HideEditors();
    const TSqlQuoter quoter = m_connected ? TSqlQuoter::ForDatabase(m_connection.Database()) : TSqlQuoter();
    try {
        SetSqlText(m_design.BuildSql(quoter).join(QLatin1Char('\n')));
    } catch (const ESqlIdentifierError& e) {
        ReportError(e.Message());
        return;
    }
    Pages->setCurrentIndex(1);
}

// Runs what the memo holds, whether built or typed. After a failure the model is cleared, so
// UpdateButtons() also disables the export. The cursor is restored before the error is shown.
bool TQueryForm::ToolButtonRunQueryClick() {
    if (!m_connected) {
        ReportError(QStringLiteral("Open a database first."), TMessageKind::mkWarning);
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = ResultModel->SetQuery(m_connection.Database(), SqlText());
    QApplication::restoreOverrideCursor();
    if (!ok) {
        ReportError(ResultModel->LastError());
        ResultModel->Clear();
        UpdateButtons();
        return false;
    }
    DBGridEhTest->resizeColumnsToContents();
    Pages->setCurrentIndex(2);
    UpdateButtons();
    return true;
}

void TQueryForm::ExportClick() {
    if (!ResultModel->IsActive() || !m_connected) return;
    // The memo can have been edited since the test run, so the text is checked anew. The data set
    // gets the statement that the check returned, while the handler is also given the memo's full
    // text.
    const TSqlStatementCheck check = CheckReadStatement(SqlText(), SqlDialectOf(m_connection.Database()));
    if (!check.Ok) {
        ReportError(check.Error);
        return;
    }
    m_exportSet = std::make_unique<TSqlDataSet>(m_connection.Database());
    m_exportSet->SetSQL(check.Statement);
    if (!OnApplySQL) {
        ReportError(QStringLiteral("The main window does not take exported queries yet."), TMessageKind::mkWarning);
        return;
    }
    // The data set stays the form's own: the pointer handed over is good until the next export or
    // until ReleaseConnection() runs, which happens at the latest when the form closes.
    OnApplySQL(this, m_exportSet.get(), SqlText(), m_params.ConnectionString(), m_tableType, m_connection.Database());
}

void TQueryForm::ToolButtonDeleteClick() {
    HideEditors();
    SetSqlText(QString());
    while (!m_design.Tables.isEmpty()) CloseTable(m_design.Tables.last().Id);
    m_design.CloseAll();
    m_panels.clear();
    RefreshAll();
}

bool TQueryForm::SaveVisualQuery(const QString& fileName) {
    // The statement is built anew if there is none or if the design was changed after the last
    // one; otherwise the memo's text is saved as it stands, hand edits included.
    if (SqlText().trimmed().isEmpty() || m_design.DesignChanged) ToolButtonCreateSQLClick();
    CanvasScroll->ensureVisible(0, 0);
    try {
        WriteVisualQueryFile(fileName, m_design.ToFile(m_connected ? m_params.ConnectionString() : QString(),
                                                       SqlText().split(QLatin1Char('\n'))));
    } catch (const EVisualQueryFileError& e) {
        ReportError(e.Message());
        return false;
    }
    return true;
}

// The steps are ordered by what a failure costs. A file that cannot be read or parsed empties the
// design but leaves the present connection open; from ReleaseConnection() on the old connection is
// gone, and a failed open leaves none.
bool TQueryForm::OpenVisualQuery(const QString& fileName) {
    ToolButtonDeleteClick();
    ToolButtonSaveVisualSQL->setEnabled(true);
    TVisualQueryFile file;
    std::optional<TConnectionParams> params;
    try {
        file = ReadVisualQueryFile(fileName);
        QString error;
        params = TConnectionParams::Parse(file.ConnectionString, &error);
        // Turned into the file's own exception, so that a bad connection string and an unreadable
        // file share one handler.
        if (!params) throw EVisualQueryFileError(error);
    } catch (const EVisualQueryFileError& e) {
        ReportError(QStringLiteral("Undetermined error :  ") + e.Message());
        return false;
    }
    // The connection the file names: a server is confirmed and its password asked
    // for (or taken from the keyring); the connection is read-only.
    ReleaseConnection();
    TreeViewTables->clear();
    QString error;
    if (!OpenConnectionFromFile(m_connection, *params, m_prompt, m_secrets, &error)) {
        ReportError(error);
        UpdateButtons();
        return false;
    }
    m_params = *params;
    m_connected = true;
    m_tableType = params->Kind == TDatabaseKind::dkAccess ? qttAccess : qttOther;
    ListTables();
    try {
        // The local handle ends with this block, so it is gone before ReleaseConnection() can
        // close the connection under it.
        QSqlDatabase db = m_connection.Database();
        m_design.FromFile(file, [db](const QString& table) { return ListTableFields(db, table); });
    } catch (const Exception& e) {
        // Whatever was read so far is discarded, so no half-loaded query remains. The connection
        // and the table list stay usable.
        m_design.CloseAll();
        RefreshAll();
        ReportError(QStringLiteral("Undetermined error :  ") + e.Message());
        return false;
    }
    // CreatePanel() is called while the loop walks m_design.Tables, so it must not add, remove or
    // reorder tables. Later tables come to lie above earlier ones.
    for (const TQueryTable& t : m_design.Tables) CreatePanel(t);
    QString sql = file.SqlText;
    // One leading space is removed, no more: " SELECT" becomes "SELECT", and two spaces leave one.
    if (sql.startsWith(QLatin1Char(' '))) sql.remove(0, 1);
    SetSqlText(sql);
    RefreshAll();
    ToolButtonSaveVisualSQL->setEnabled(true);
    return true;
}

// Panels, queries and connection go while all widgets still exist. This also ends the exported
// data set, so whoever received it must be done with it by now.
void TQueryForm::closeEvent(QCloseEvent* event) {
    ToolButtonDeleteClick();
    ReleaseConnection();
    setResult(QDialog::Accepted);
    QDialog::closeEvent(event);
}

// Blocks until the builder is closed, and the form lives only that long; secrets has to last for
// the whole call. An empty onApplySQL leaves the shared default handler in place.
void ShowQueryBuilder(QWidget* parent, const TSQLApplyEvent& onApplySQL, TSecretStore* secrets) {
    TQueryForm form(parent, secrets);
    if (onApplySQL) form.OnApplySQL = onApplySQL;
    form.exec();
}
