/*
 * Edits a layer's record filter as a column of rows, in which conditions stand at even positions
 * and AND/OR connectors at odd ones. The text functions turn a row into a line and back, so the
 * lines kept with the layer can rebuild the rows later. An edit in a row reports through OnChanged
 * to RebuildFormula, which stores the lines and the joined formula but does not filter; switching
 * the filter on or off is a separate step. Filling boxes from code would fire the same signals, so
 * m_quiet silences a row and m_rebuilding the form while that happens.
 */
#include "data/ui/EZFilterUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "display/ui/DialogHelp.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRDataGrid.h"
#include "display/ui/SpeedButtonColor.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/Exception.h"
#include "model/FileParameters.h"
#include "model/GISShapeList.h"

namespace FilterRows {

namespace {
bool IsComparison(QChar c) { return c == QLatin1Char('<') || c == QLatin1Char('=') || c == QLatin1Char('>'); }
} // namespace

// Quotes a text when one of its words is and, or or not, which would otherwise read as logic: Land
// and Sea becomes "Land and Sea", while Sandy stays bare because whole words are compared. A text
// that already starts with a quote is returned unchanged, so it is not quoted twice.
QString Quoted(const QString& text) {
    if (text.startsWith(QLatin1Char('"'))) return text;
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString& w : words)
        if (w.compare(QLatin1String("and"), Qt::CaseInsensitive) == 0 ||
            w.compare(QLatin1String("or"), Qt::CaseInsensitive) == 0 ||
            w.compare(QLatin1String("not"), Qt::CaseInsensitive) == 0)
            return QLatin1Char('"') + text + QLatin1Char('"');
    return text;
}

// The length check keeps a lone quote from counting as both the opening and the closing one.
// Spaces inside the quotes survive, as the trim comes first.
QString Unquoted(const QString& text) {
    const QString t = text.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"'))) return t.mid(1, t.size() - 2);
    return t;
}

// Returns the first character that may not stand in a value, or a null QChar when there is none,
// so callers test isNull. Comparison characters and quotes, for instance, would be taken as
// structure by ParseCondition.
QChar ForbiddenCharacter(const QString& text) {
    static const QString forbidden = QStringLiteral("=<>&|(){}\"");
    for (QChar c : text)
        if (forbidden.contains(c)) return c;
    return QChar();
}

QString ForbiddenMessage(const QString& text, QChar c) {
    return QStringLiteral("The value \"%1\" holds the character %2, which a filter cannot hold.").arg(text, QString(c));
}

// The trim matters for unfinished rows: AREA with > and no value gives "AREA >" without a trailing
// space.
QString ConditionText(const TCondition& condition) {
    return (Quoted(condition.Column) + QLatin1Char(' ') + condition.Operator + QLatin1Char(' ') + Quoted(condition.Value))
        .trimmed();
}

// The reverse of ConditionText. In "AREA >= 10" the marks are 5 and 6: the text before 5 gives
// AREA, the two marks give >=, and the value starts at 5 + 2 = 7 and is trimmed to 10. Comparison
// characters between quotes are passed over, so a quoted column name may hold them.
TCondition ParseCondition(const QString& text) {
    TCondition result;
    // Positions of the comparison characters outside quoted stretches.
    std::vector<qsizetype> marks;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('"')) quoted = !quoted;
        else if (!quoted && IsComparison(text[i])) marks.push_back(i);
    }
    // Without an operator the whole text counts as the column, and operator and value stay empty.
    if (marks.empty()) {
        result.Column = Unquoted(text);
        return result;
    }
    result.Column = Unquoted(text.left(marks.front()));
    QString op;
    // An operator has at most two characters, so later marks are left to the value.
    for (size_t k = 0; k < marks.size() && k < 2; ++k) op += text[marks[k]];
    result.Operator = op.trimmed();
    // The value follows the first occurrence of the operator.
    qsizetype at = text.indexOf(result.Operator, marks.front());
    if (at < 0) at = marks.front();
    result.Value = Unquoted(text.mid(at + result.Operator.size()));
    return result;
}

// Each row is preceded by a space, so "AREA > 5", "AND" and "POP < 9" give " AREA > 5 AND POP <
// 9". No rows give an empty formula.
QString FormulaOf(const QStringList& rowTexts) {
    QString formula;
    for (const QString& t : rowTexts) formula += QLatin1Char(' ') + t;
    return formula;
}

// Works in two passes so that a cell repeated in many records is converted to text once. A missing
// table or column gives an empty list.
QStringList DistinctValues(TKVRRecords* records, const TKVRDataField* column) {
    QStringList list;
    if (!records || !column) return list;
    // Distinct stored cells first (most tables repeat few values), then their
    // texts, which different stored forms of one value may share.
    std::unordered_set<std::string_view> cells;
    // The set holds views, not copies, so the records must not change until the second loop has
    // turned them into texts.
    cells.reserve(1024);
    const int index = column->Index();
    for (TKVRDataRecord* r : records->ActiveList()) cells.insert(r->CellBytes(index));
    QSet<QString> texts;
    texts.reserve(qsizetype(cells.size()));
    for (std::string_view c : cells)
        texts.insert(column->StringOf(QString::fromUtf8(c.data(), qsizetype(c.size()))));
    list = QStringList(texts.begin(), texts.end());
    // Sorted as text, even for numbers: "10" comes before "9".
    list.sort();
    // Callers should know that this moves the table's current record to the last active one. The
    // check keeps an empty list from setting it to -1.
    if (!records->ActiveList().empty()) records->RecNo = int(records->ActiveList().size()) - 1;
    return list;
}

} // namespace FilterRows

// ---------------------------------------------------------------------------
// Rows

namespace {
constexpr int kConditionColor = 12639679; // light green, 0x00BBGGRR
constexpr int kRowGap = 4;

// The floor of 10 keeps an empty box usable: with the 45 added by the callers it comes to 55, the
// width the row's constructor gives.
int WidestText(const QComboBox* box) {
    const QFontMetrics fm(box->font());
    int w = 10;
    for (int i = 0; i < box->count(); ++i) w = std::max(w, fm.horizontalAdvance(box->itemText(i)));
    return w;
}
} // namespace

// Places the boxes from left to right at the height of the tallest and sizes the row around them.
// For a height of 24 the gap is 6; three boxes 55 wide start at 6, 67 and 128, and the row becomes
// 207 by 36. Widths are read, not set, so they must be final before the call.
void TCustomPanelFilter::LayoutBoxes(const std::vector<QWidget*>& boxes) {
    int h = 0;
    for (QWidget* b : boxes) h = std::max(h, b->sizeHint().height());
    const int gap = h / 4;
    int x = gap;
    for (QWidget* b : boxes) {
        b->setGeometry(x, gap, b->width(), h);
        x += b->width() + gap;
    }
    resize(x + 3 * gap, h + 2 * gap);
}

TPanelFilter::TPanelFilter(TKVRShapeList* layer, QWidget* parent) : TCustomPanelFilter(parent) {
    Layer = layer;
    setObjectName(QStringLiteral("PanelFilter"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, ModelColorToQColor(kConditionColor));
    setPalette(p);
    ComboBoxField = new QComboBox(this);
    ComboBoxField->setObjectName(QStringLiteral("ComboBoxField"));
    ComboBoxOperator = new QComboBox(this);
    ComboBoxOperator->setObjectName(QStringLiteral("ComboBoxOperator"));
    ComboBoxOperator->addItems(FilterRows::Operators());
    ComboBoxOperator->setFixedWidth(55);
    ComboBoxValue = new QComboBox(this);
    ComboBoxValue->setObjectName(QStringLiteral("ComboBoxValue"));
    ComboBoxValue->setEditable(true);
    // Keeps Enter from adding typed text to the list, which is meant to show the table's values.
    ComboBoxValue->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxField->setFixedWidth(55);
    ComboBoxValue->setFixedWidth(55);
    Relayout();
    // Connected after the boxes are set up, so construction reports no change. A new column
    // refills the values, and FillValues reports the change itself; a new operator leaves the
    // values alone and reports directly.
    connect(ComboBoxField, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_quiet) FillValues();
    });
    connect(ComboBoxOperator, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_quiet) changed();
    });
    connect(ComboBoxValue, &QComboBox::currentTextChanged, this, [this](const QString& t) { valueEdited(t); });
}

void TPanelFilter::Relayout() { LayoutBoxes({ComboBoxField, ComboBoxOperator, ComboBoxValue}); }

// Accepts an edit or puts back the last accepted text: after "5", typing "5>" restores "5".
// Setting the text emits the same signal again, so m_quiet must be on around it or this method
// would re-enter itself.
void TPanelFilter::valueEdited(const QString& text) {
    if (m_quiet) return;
    const QChar bad = FilterRows::ForbiddenCharacter(text);
    if (!bad.isNull()) {
        // The formula cannot say this value: keep the one before.
        m_quiet = true;
        ComboBoxValue->setEditText(m_acceptedValue);
        m_quiet = false;
        ReportError(FilterRows::ForbiddenMessage(text, bad), TMessageKind::mkInformation);
        return;
    }
    m_acceptedValue = text;
    changed();
}

void TPanelFilter::FillColumns() {
    m_quiet = true;
    ComboBoxField->clear();
    if (Layer) ComboBoxField->addItems(Layer->Table()->FieldNames());
    ComboBoxField->setFixedWidth(WidestText(ComboBoxField) + 45);
    // Adding items selects the first one, so the choice is cleared again. The row then has no
    // column until AddFilterClick or SetFromText picks one.
    ComboBoxField->setCurrentIndex(-1);
    m_quiet = false;
    Relayout();
}

// Offers the values of the chosen column and selects the first. The signals are silenced
// throughout and one change is reported at the end, when the list, the width and the layout agree.
// An unknown column leaves the box empty.
void TPanelFilter::FillValues() {
    m_quiet = true;
    ComboBoxValue->clear();
    TKVRDataField* column = Layer ? Layer->Table()->FieldByName(ComboBoxField->currentText()) : nullptr;
    const QStringList values = FilterRows::DistinctValues(Layer ? Layer->Records() : nullptr, column);
    // Values the formula cannot hold are not offered.
    for (const QString& v : values)
        if (FilterRows::ForbiddenCharacter(v).isNull()) ComboBoxValue->addItem(v);
    ComboBoxValue->setFixedWidth(WidestText(ComboBoxValue) + 45);
    ComboBoxValue->setCurrentIndex(ComboBoxValue->count() > 0 ? 0 : -1);
    // The signal that normally keeps this up to date is silenced here. Left stale, it would make a
    // rejected edit bring back a value of the previous column.
    m_acceptedValue = ComboBoxValue->currentText();
    m_quiet = false;
    Relayout();
    changed();
}

// Column and operator are set first, then the value list is filled, and the value is chosen last,
// because FillValues clears that box. Column names match regardless of case; an unknown operator
// falls back to the first one.
void TPanelFilter::SetFromText(const QString& text) {
    const FilterRows::TCondition c = FilterRows::ParseCondition(text);
    m_quiet = true;
    ComboBoxField->setCurrentIndex(ComboBoxField->findText(c.Column, Qt::MatchFixedString));
    const int op = ComboBoxOperator->findText(c.Operator);
    ComboBoxOperator->setCurrentIndex(op >= 0 ? op : 0);
    m_quiet = false;
    FillValues();
    // FillValues has switched the signals back on, so they are silenced again for the value.
    m_quiet = true;
    const int v = ComboBoxValue->findText(c.Value, Qt::MatchExactly);
    // A stored value that the table does not hold now is kept as typed text, so the condition
    // survives a change of the data.
    if (v >= 0) ComboBoxValue->setCurrentIndex(v);
    else if (FilterRows::ForbiddenCharacter(c.Value).isNull()) ComboBoxValue->setEditText(c.Value);
    m_acceptedValue = ComboBoxValue->currentText();
    m_quiet = false;
    changed();
}

QString TPanelFilter::GetAsText() const {
    return FilterRows::ConditionText({ComboBoxField->currentText(), ComboBoxOperator->currentText(),
                                      ComboBoxValue->currentText().trimmed()});
}

TPanelAndOr::TPanelAndOr(QWidget* parent) : TCustomPanelFilter(parent) {
    setObjectName(QStringLiteral("PanelAndOr"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    ComboBoxAndOr = new QComboBox(this);
    ComboBoxAndOr->setObjectName(QStringLiteral("ComboBoxAndOr"));
    ComboBoxAndOr->addItems({QStringLiteral("AND"), QStringLiteral("OR")});
    ComboBoxAndOr->setFixedWidth(75);
    LayoutBoxes({ComboBoxAndOr});
    connect(ComboBoxAndOr, &QComboBox::currentIndexChanged, this, [this] { changed(); });
}

// Case is ignored, so "or" selects OR. Any other text leaves the current choice, which is AND on a
// new row.
void TPanelAndOr::SetFromText(const QString& text) {
    const int i = ComboBoxAndOr->findText(text.trimmed(), Qt::MatchFixedString);
    if (i >= 0) ComboBoxAndOr->setCurrentIndex(i);
}

QString TPanelAndOr::GetAsText() const { return ComboBoxAndOr->currentText(); }

// ---------------------------------------------------------------------------
// The dialog

TFormEZFilter::TFormEZFilter(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormEZFilter"));
    setWindowTitle(QStringLiteral("Record Filter"));
    resize(520, 360);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    LabelLayer = new QLabel(QStringLiteral("Layer:"), this);
    ComboBoxLayers = new QComboBox(this);
    ComboBoxLayers->setObjectName(QStringLiteral("ComboBoxLayers"));
    top->addWidget(LabelLayer);
    top->addWidget(ComboBoxLayers, 1);
    layout->addLayout(top);
    ScrollBox = new QScrollArea(this);
    m_rowHost = new QWidget;
    m_rowHost->setObjectName(QStringLiteral("FilterRows"));
    ScrollBox->setWidget(m_rowHost);
    // placeRows sizes the row host itself, and the scroll bars follow that size; a resizable
    // widget would be stretched to the view instead.
    ScrollBox->setWidgetResizable(false);
    layout->addWidget(ScrollBox, 1);
    auto* subset = new QHBoxLayout;
    CheckBoxSubset = new QCheckBox(QStringLiteral("Make a new layer when applying filter."), this);
    ButtonLayerColor = new TSpeedButtonColor(this);
    ButtonLayerColor->setToolTip(QStringLiteral("Layer Color"));
    subset->addWidget(CheckBoxSubset);
    subset->addWidget(ButtonLayerColor);
    subset->addStretch();
    layout->addLayout(subset);
    // Shown by SetSubsetMode. While the box is unchecked, applying toggles the layer's own filter.
    CheckBoxSubset->hide();
    ButtonLayerColor->hide();
    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](const QString& caption) {
        auto* b = new QPushButton(caption, this);
        // Otherwise Enter in a value box could press one of the dialog's buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    ButtonAddFilter = button(QStringLiteral("&Add Filter"));
    ButtonRemoveFilter = button(QStringLiteral("&Remove Filter"));
    ButtonApplyFilter = button(QStringLiteral("Apply &Filter"));
    ButtonFilterOff = button(QStringLiteral("Filter &Off"));
    ButtonHelp = button(QStringLiteral("Help"));
    ButtonExit = button(QStringLiteral("E&xit"));
    layout->addLayout(buttons);
    ButtonRemoveFilter->setEnabled(false);
    ButtonApplyFilter->setEnabled(false);
    ButtonFilterOff->setEnabled(false);
    ButtonAddFilter->setEnabled(false);

    // activated fires for the user's choices alone; code that changes the index calls LayerChanged
    // itself.
    connect(ComboBoxLayers, &QComboBox::activated, this, [this] { LayerChanged(); });
    connect(ButtonAddFilter, &QPushButton::clicked, this, [this] { AddFilterClick(true); });
    connect(ButtonRemoveFilter, &QPushButton::clicked, this, [this] { RemoveFilterClick(); });
    // Both buttons run the same toggle. updateButtons enables Apply while the filter is off and
    // Filter Off while it is on, so the two never work at the same time.
    connect(ButtonApplyFilter, &QPushButton::clicked, this, [this] { ApplyFilterClick(); });
    connect(ButtonFilterOff, &QPushButton::clicked, this, [this] { ApplyFilterClick(); });
    connect(ButtonExit, &QPushButton::clicked, this, [this] { accept(); });
    connect(ButtonHelp, &QPushButton::clicked, this, [this] {
        if (RYNOnHelp) RYNOnHelp(this, QStringLiteral("shapeoverlapfields.htm"));
    });
    connect(ButtonLayerColor, &QToolButton::clicked, this, [this] {
        if (ButtonLayerColor->ChooseColor()) SubsetColor = ButtonLayerColor->Color();
    });
    InstallHelpKey(this, QStringLiteral("shapeoverlapfields.htm"), &RYNOnHelp);
}

TFormEZFilter::~TFormEZFilter() = default;

// Changes the layer list alone; the combo box is filled from it when the dialog is shown.
void TFormEZFilter::SetImage(TKVRGISImage* canvas) {
    m_layers.ClearLayers();
    m_canvas = canvas;
    if (canvas)
        for (TKVRShapeList* layer : canvas->ShapeLists) m_layers.AddLayer(layer);
}

// The canvas comes from the layer, if its map canvas is of the right type. Otherwise m_canvas
// stays null, and refreshViews and makeSubsetLayer leave the canvas out.
void TFormEZFilter::SetLayer(TKVRShapeList* layer) {
    m_layers.ClearLayers();
    m_canvas = nullptr;
    if (!layer) return;
    m_layers.AddLayer(layer);
    if (auto* canvas = dynamic_cast<TKVRGISImage*>(layer->MapCanvas)) m_canvas = canvas;
}

void TFormEZFilter::AddFilterLayer(TKVRShapeList* layer) {
    if (!layer) return;
    m_layers.AddLayer(layer);
    // Layers are stored as plain pointers, so a duplicate is found by address and two layers may
    // share a name. LayerChanged casts the pointer back the same way.
    if (ComboBoxLayers->findData(QVariant::fromValue(static_cast<void*>(layer))) < 0)
        ComboBoxLayers->addItem(layer->Name, QVariant::fromValue(static_cast<void*>(layer)));
    if (!m_canvas)
        if (auto* canvas = dynamic_cast<TKVRGISImage*>(layer->MapCanvas)) m_canvas = canvas;
    // Selects the first entry, which need not be the layer just added.
    ComboBoxLayers->setCurrentIndex(0);
    LayerChanged();
}

void TFormEZFilter::SetSubsetMode() {
    CheckBoxSubset->setChecked(true);
    CheckBoxSubset->show();
    ButtonLayerColor->show();
}

// Refills the box from the layer list and rebuilds the rows before the base class handles the
// event. The subset colour starts afresh on each showing.
void TFormEZFilter::showEvent(QShowEvent* event) {
    SubsetColor = 0x00FFFF;
    ButtonLayerColor->SetColor(SubsetColor);
    ComboBoxLayers->clear();
    for (TKVRShapeList* layer : m_layers.Layers())
        if (ComboBoxLayers->findData(QVariant::fromValue(static_cast<void*>(layer))) < 0)
            ComboBoxLayers->addItem(layer->Name, QVariant::fromValue(static_cast<void*>(layer)));
    ComboBoxLayers->setCurrentIndex(ComboBoxLayers->count() > 0 ? 0 : -1);
    ButtonHelp->setVisible(bool(RYNOnHelp));
    LayerChanged();
    QDialog::showEvent(event);
}

void TFormEZFilter::clearRows() {
    for (TCustomPanelFilter* row : m_rows) {
        // Cleared before the deletion, so that nothing a dying row emits can reach the form.
        row->OnChanged = nullptr;
        delete row;
    }
    m_rows.clear();
    placeRows();
}

// Stacks the rows with a gap of 4: rows 36 high start at 0, 40 and 80. It must run after a row is
// added, removed or changes size, since no layout manages them.
void TFormEZFilter::placeRows() {
    int y = 0, w = 0;
    for (TCustomPanelFilter* row : m_rows) {
        row->move(2, y);
        y += row->height() + kRowGap;
        w = std::max(w, row->width() + 2);
    }
    m_rowHost->resize(std::max(w, 10), std::max(y, 10));
}

TPanelFilter* TFormEZFilter::addCondition() {
    auto* row = new TPanelFilter(m_layer, m_rowHost);
    row->FillColumns();
    // Set after FillColumns, so filling a new row does not rebuild the formula. The rows are
    // placed again because a new value list can widen this one; a connector keeps its width and
    // skips that step.
    row->OnChanged = [this] {
        placeRows();
        RebuildFormula();
    };
    m_rows.push_back(row);
    row->show();
    placeRows();
    return row;
}

TPanelAndOr* TFormEZFilter::addConnector() {
    auto* row = new TPanelAndOr(m_rowHost);
    row->Layer = m_layer;
    row->OnChanged = [this] { RebuildFormula(); };
    m_rows.push_back(row);
    row->show();
    placeRows();
    return row;
}

// Rebuilds the rows from the lines stored with the layer. Each SetFromText reports changes, and
// without m_rebuilding the first of them would overwrite the stored lines with a half-built set.
// The lines are copied beforehand for the same reason.
void TFormEZFilter::LayerChanged() {
    const int i = ComboBoxLayers->currentIndex();
    m_layer = i >= 0 ? static_cast<TKVRShapeList*>(ComboBoxLayers->itemData(i).value<void*>()) : nullptr;
    m_rebuilding = true;
    clearRows();
    if (m_layer) {
        const QStringList lines = m_layer->FileParameters().FilterLines();
        if (!lines.isEmpty()) {
            addCondition()->SetFromText(lines[0]);
            // Reads connector and condition in pairs: three lines give one round with k = 1. A
            // connector at the end with no condition after it is left out, which keeps the number
            // of rows odd.
            for (int k = 1; k + 1 < lines.size(); k += 2) {
                addConnector()->SetFromText(lines[k]);
                addCondition()->SetFromText(lines[k + 1]);
            }
        }
        // Must be cleared here, since RebuildFormula returns at once while it is set.
        m_rebuilding = false;
        if (!m_rows.empty()) RebuildFormula();
        // RebuildFormula has just written the lines as the rows spell them; the stored ones are
        // put back, so that merely choosing a layer does not alter them.
        m_layer->FileParameters().FilterLines() = lines;
    }
    m_rebuilding = false;
    updateButtons();
}

// Writes the lines, from which the rows can be rebuilt, and the formula, which the records use.
// The filter itself is not switched here.
void TFormEZFilter::RebuildFormula() {
    if (!m_layer || m_rebuilding) return;
    QStringList texts;
    for (TCustomPanelFilter* row : m_rows) texts << row->GetAsText();
    m_layer->FileParameters().FilterLines() = texts;
    m_layer->Records()->Filter = FilterRows::FormulaOf(texts);
}

void TFormEZFilter::AddFilterClick(bool byButton) {
    if (!m_layer) return;
    // A connector goes in ahead of each condition but the first.
    if (!m_rows.empty()) addConnector();
    TPanelFilter* row = addCondition();
    // Moving from no column to the first one fills the values and, through OnChanged, rebuilds the
    // formula. Without byButton the new row waits for a column.
    if (byButton && row->ComboBoxField->count() > 0) row->ComboBoxField->setCurrentIndex(0);
    updateButtons();
}

void TFormEZFilter::RemoveFilterClick() {
    if (!m_layer || m_rows.empty()) return;
    auto drop = [this] {
        TCustomPanelFilter* row = m_rows.back();
        m_rows.pop_back();
        row->OnChanged = nullptr;
        delete row;
    };
    drop();
    // An even number means a connector is now last, so it goes too: three rows shrink to two and
    // then to one. A single row just leaves none.
    if (!m_rows.empty() && m_rows.size() % 2 == 0) drop();
    placeRows();
    RebuildFormula();
    TKVRRecords* records = m_layer->Records();
    // A filter that is on is switched off and on again so that it uses the shortened formula. With
    // no rows left it stays off.
    if (records->Filtered()) {
        try {
            records->SetFiltered(false);
            if (!m_rows.empty()) records->SetFiltered(true);
        } catch (const std::exception& e) {
            ReportError(QString::fromUtf8(e.what()));
        }
        refreshViews();
    }
    updateButtons();
}

// The exception is caught before the views are refreshed, so a filter that fails is reported and
// the wait cursor is still restored.
void TFormEZFilter::ApplyFilterClick() {
    if (!m_layer) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        if (CheckBoxSubset->isChecked()) makeSubsetLayer();
        else m_layer->Records()->SetFiltered(!m_layer->Records()->Filtered());
    } catch (const std::exception& e) {
        ReportError(QString::fromUtf8(e.what()));
    }
    refreshViews();
    QApplication::restoreOverrideCursor();
    updateButtons();
}

void TFormEZFilter::makeSubsetLayer() {
    TKVRShapeList* source = m_layer;
    // Switches the source's filter off on every way out, exceptions included. The destructor
    // swallows errors because an exception leaving it would end the program.
    struct FilterOff {
        TKVRShapeList* layer;
        ~FilterOff() {
            try {
                layer->Records()->SetFiltered(false);
            } catch (...) {
            }
        }
    } off{source};
    // Off and then on, so the filter is applied anew with the current formula even if it was
    // already on. The layer is copied while the filter is on.
    source->Records()->SetFiltered(false);
    source->Records()->SetFiltered(true);
    auto* subset = new TKVRShapeList();
    subset->AssignLayer(source);
    subset->SetParent(source); // the parent frees it
    // The number is the count of entries before this one is added: with two layers listed, a
    // subset of Roads is named "Roads 2", and the next one gets 3.
    const QString name = source->Name + QLatin1Char(' ') + QString::number(ComboBoxLayers->count());
    subset->FileName = name;
    subset->Name = name;
    subset->Styles().Brush.SetColor(SubsetColor);
    subset->UnselectAll();
    if (m_canvas) m_canvas->AddShapeList(subset);
    m_layers.AddLayer(subset);
    ComboBoxLayers->addItem(subset->Name, QVariant::fromValue(static_cast<void*>(subset)));
}

// Grid, repaint callback and canvas are each optional, so a layer shown in just one of them is
// still brought up to date.
void TFormEZFilter::refreshViews() {
    if (!m_layer) return;
    if (TKVRDataGrid* grid = m_layer->GetDataGrid()) {
        grid->BeginUpdate();
        grid->EndUpdate();
    }
    if (m_layer->OnRepaintGrid) m_layer->OnRepaintGrid(m_layer);
    if (m_canvas) m_canvas->RedrawLayers();
}

// The null test comes first in each expression, so m_layer is not touched when no layer is chosen.
// The formula is trimmed because FormulaOf puts a space before each row, so blank rows alone would
// not make it empty.
void TFormEZFilter::updateButtons() {
    const bool has = m_layer != nullptr;
    const bool filtered = has && m_layer->Records()->Filtered();
    ButtonAddFilter->setEnabled(has);
    ButtonRemoveFilter->setEnabled(has && !m_rows.empty());
    ButtonApplyFilter->setEnabled(has && !filtered && !m_rows.empty() &&
                                  !m_layer->Records()->Filter.trimmed().isEmpty());
    ButtonFilterOff->setEnabled(filtered);
}
