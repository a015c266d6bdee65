#pragma once
// The "Record Filter" dialog: a column of rows, each a condition (column,
// operator, value) or a connector (AND, OR), turned into the layer's filter
// formula and stored with the layer as they change. Applying hides the records
// that fail; in subset mode the passing shapes are copied into a new child
// layer instead.
#include <QDialog>
#include <QFrame>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <vector>

#include "helplauncher/RynHelp.h"
#include "display/DataFileList.h"
#include "display/ui/GISImage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class TKVRDataField;
class TKVRGISImage;
class TKVRRecords;
class TKVRShapeList;
class TSpeedButtonColor;

// The rules of the filter rows, without widgets.
namespace FilterRows {
struct TCondition {
    QString Column, Operator, Value;
    friend bool operator==(const TCondition&, const TCondition&) = default;
};
// The operators a condition offers.
inline const QStringList& Operators() {
    static const QStringList ops{QStringLiteral("="), QStringLiteral(">"), QStringLiteral("<"),
                                 QStringLiteral(">="), QStringLiteral("<="), QStringLiteral("<>")};
    return ops;
}
// A name or value holding the word and, or or not (any case) in double quotes,
// so the formula's rewriting leaves it whole; others unchanged.
QString Quoted(const QString& text);
// Text without the surrounding double quotes Quoted adds.
QString Unquoted(const QString& text);
// The first character of Text that a formula cannot hold (= < > & | ( ) { } "),
// or a null character.
QChar ForbiddenCharacter(const QString& text);
// The message refusing a value that holds the character c.
QString ForbiddenMessage(const QString& text, QChar c);
// A condition row's text: column, blank, operator, blank, value, trimmed; the
// column and value quoted where they need it.
QString ConditionText(const TCondition& condition);
// Reads a condition row's text back: the column before the first <, = or >,
// the first two of those characters as the operator, the value after it.
// Quoted stretches are skipped while searching and their quotes dropped.
TCondition ParseCondition(const QString& text);
// The formula of the row texts: a blank before each, all appended.
QString FormulaOf(const QStringList& rowTexts);
// The distinct texts of Column over the records of the current view, sorted.
QStringList DistinctValues(TKVRRecords* records, const TKVRDataField* column);
} // namespace FilterRows

// A row of the dialog.
class TCustomPanelFilter : public QFrame {
    Q_OBJECT
public:
    explicit TCustomPanelFilter(QWidget* parent = nullptr) : QFrame(parent) {}
    TKVRShapeList* Layer = nullptr;
    virtual void SetFromText(const QString& text) = 0;
    virtual QString GetAsText() const = 0;
    // Fired by every change of one of the row's boxes.
    std::function<void()> OnChanged;

protected:
    void changed() {
        if (OnChanged) OnChanged();
    }
    // Places the boxes in a line, a quarter of their height apart and from the edges.
    void LayoutBoxes(const std::vector<QWidget*>& boxes);
};

// A condition: column, operator and value boxes.
class TPanelFilter : public TCustomPanelFilter {
    Q_OBJECT
public:
    explicit TPanelFilter(TKVRShapeList* layer, QWidget* parent = nullptr);
    QComboBox *ComboBoxField, *ComboBoxOperator, *ComboBoxValue;
    void SetFromText(const QString& text) override;
    QString GetAsText() const override;
    // Lists the table's column names (column order) and sizes the box.
    void FillColumns();
    // Refills the value list from the chosen column; selects the first value.
    void FillValues();
    void Relayout();

private:
    void valueEdited(const QString& text);
    QString m_acceptedValue;
    bool m_quiet = false;
};

// A connector: AND or OR.
class TPanelAndOr : public TCustomPanelFilter {
    Q_OBJECT
public:
    explicit TPanelAndOr(QWidget* parent = nullptr);
    QComboBox* ComboBoxAndOr;
    void SetFromText(const QString& text) override;
    QString GetAsText() const override;
};

class TFormEZFilter : public QDialog {
    Q_OBJECT
public:
    explicit TFormEZFilter(QWidget* parent = nullptr);
    ~TFormEZFilter() override;

    // Offers every shape layer of the canvas.
    void SetImage(TKVRGISImage* canvas);
    // Offers this layer only; the canvas is the layer's when it sits on one.
    void SetLayer(TKVRShapeList* layer);
    // Adds a layer to the offered ones and selects the first offered layer.
    void AddFilterLayer(TKVRShapeList* layer);
    // Applying makes a new layer of the passing shapes.
    void SetSubsetMode();
    TRYNOnHelp RYNOnHelp;

    QLabel* LabelLayer;
    QComboBox* ComboBoxLayers;
    QScrollArea* ScrollBox;
    QPushButton *ButtonAddFilter, *ButtonRemoveFilter, *ButtonApplyFilter, *ButtonFilterOff, *ButtonExit, *ButtonHelp;
    QCheckBox* CheckBoxSubset;
    TSpeedButtonColor* ButtonLayerColor;

    TKVRShapeList* CurrentLayer() const { return m_layer; }
    const std::vector<TCustomPanelFilter*>& Rows() const { return m_rows; }
    std::uint32_t SubsetColor = 0x00FFFF;

    // Handlers.
    void LayerChanged();
    void AddFilterClick(bool byButton = true);
    void RemoveFilterClick();
    void ApplyFilterClick();
    // Rebuilds the layer's formula and stored rows from the rows.
    void RebuildFormula();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TPanelFilter* addCondition();
    TPanelAndOr* addConnector();
    void clearRows();
    void placeRows();
    void updateButtons();
    void makeSubsetLayer();
    void refreshViews();

    TDataFileList m_layers;
    TKVRShapeList* m_layer = nullptr;
    QPointer<TKVRGISImage> m_canvas;
    QWidget* m_rowHost;
    std::vector<TCustomPanelFilter*> m_rows;
    bool m_rebuilding = false;
};
