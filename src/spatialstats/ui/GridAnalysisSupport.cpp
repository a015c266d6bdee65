/*
 * Shared building blocks for dialogs that analyse point layers on a grid. The first functions
 * build common controls: the layer frame, the tab pages and the modifiers page. TGridLayerBinding
 * then supplies the grid dialog with a layer list, made of the checked layers or of one merged
 * layer that it owns. FormatGrid fills that list, runs the grid dialog and empties the list again,
 * while CheckGridLimits binds a run's layers and offers the grid dialog when the limits have
 * changed.
 */
#include "spatialstats/ui/GridAnalysisSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/LayerProjection.h"
#include "model/ProgramValues.h"
#include "spatialstats/ui/GridDefinitionsForm.h"

TFrameSelectedShapes* AddPointShapesFrame(QWidget* Dialog, QVBoxLayout* Layout) {
    auto* frame = new TFrameSelectedShapes(Dialog);
    frame->setObjectName(QStringLiteral("FrameSelectedShapes"));
    // Limits the legend to point and multipoint layers.
    frame->KVRLegendList->SetOptions({stPoint, stMultipoint});
    Layout->addWidget(frame, 1);
    return frame;
}

QTabWidget* AddPageControl(QWidget* Dialog, QVBoxLayout* Layout, Qt::Alignment Alignment) {
    auto* pages = new QTabWidget(Dialog);
    pages->setObjectName(QStringLiteral("PageControl"));
    Layout->addWidget(pages, 0, Alignment);
    return pages;
}

// Runs the dialog modally. Callers take the function as a parameter, so another one can stand in
// for exec.
TExecDialog DefaultExecDialog() {
    return [](QDialog& d) { return d.exec(); };
}

QComboBox* AddModifiersPage(QTabWidget* pages, TFrameSelectedShapes* frame, const std::array<int, 3>& codes,
                            QPushButton** buttonOut) {
    // Created without a parent; addTab below hands it to the tab widget, which then owns it and
    // its controls.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetModifiers"));
    auto* row = new QHBoxLayout(page);
    row->addWidget(new QLabel(QStringLiteral("Data Modifiers"), page));
    auto* combo = new QComboBox(page);
    combo->setObjectName(QStringLiteral("ComboBoxModifiers"));
    const QStringList captions = {QStringLiteral("Stratify Data"), QStringLiteral("Subset Data"),
                                  QStringLiteral("Output Log")};
    // Codes pair with captions by position: codes[0] goes with "Stratify Data", codes[2] with
    // "Output Log". The code is stored as item data, so the click handler does not depend on the
    // row number.
    for (int i = 0; i < 3; ++i) combo->addItem(captions[i], codes[size_t(i)]);
    auto* button = new QPushButton(QStringLiteral(">>"), page);
    row->addWidget(combo, 1);
    row->addWidget(button);
    pages->addTab(page, QStringLiteral("Modifiers"));
    QObject::connect(button, &QPushButton::clicked, frame, [frame, combo] {
        if (combo->currentIndex() >= 0) frame->RunModifier(combo->currentData().toInt());
    });
    if (buttonOut) *buttonOut = button;
    return combo;
}

bool TGridLayerBinding::Collect(TFrameSelectedShapes& frame, TGridDefinitionsForm& grid) {
    TDataFileList checked;
    // When this fails, the previous binding is left as it was, because Release comes only
    // afterwards. A failed merge further down leaves the binding empty.
    if (!frame.CollectChecked(checked)) return false;
    Release();
    if (frame.CheckBoxCombineData->isChecked()) {
        m_combined = std::make_unique<TKVRShapeList>();
        m_combined->Name = QStringLiteral("Combined Data");
        if (!frame.MergeInto(checked, m_combined.get())) {
            m_combined.reset();
            return false;
        }
        m_list.AddLayer(m_combined.get());
    } else {
        for (TKVRShapeList* layer : checked.Layers()) m_list.AddLayer(layer);
    }
    grid.SetDataFileList(&m_list);
    return true;
}

// The list is cleared before layers is read, so layers must not be this binding's own list. A
// merged layer from Collect is not freed here.
void TGridLayerBinding::Bind(const TDataFileList& layers, TGridDefinitionsForm& grid) {
    m_list.ClearLayers();
    for (TKVRShapeList* layer : layers.Layers()) m_list.AddLayer(layer);
    grid.SetDataFileList(&m_list);
}

void TGridLayerBinding::Release() {
    // The list may point at the merged layer, so it is emptied before that layer is destroyed.
    m_list.ClearLayers();
    m_combined.reset();
}

bool FormatGrid(TFrameSelectedShapes& frame, TGridDefinitionsForm& grid, TGridLayerBinding& binding,
                const TExecDialog& exec) {
    grid.SetImage(frame.Canvas());
    // The grid dialog's Help asks through the same callback as the dialog's own.
    if (frame.RYNOnHelp) grid.RYNOnHelp = frame.RYNOnHelp;
    if (!binding.Collect(frame, grid)) return false;
    grid.DialogMode = true;
    exec(grid);
    // The outcome of exec is not looked at: true means that the dialog was shown, not that it was
    // accepted. After this the binding holds no layers.
    binding.Release();
    return true;
}

QString GridLimitQuestion() {
    return QStringLiteral("Grid limit has changed.  Do you want to adjust your grid setting?");
}

void CheckGridLimits(const TDataFileList& layers, TGridDefinitionsForm& grid, TGridLayerBinding& binding,
                     const std::function<void()>& formatGrid) {
    // Comes first so that LimitsChanged is read with the run's layers in place. The second Bind is
    // needed because a formatGrid that uses FormatGrid with this binding leaves it empty.
    binding.Bind(layers, grid);
    if (grid.LimitsChanged && AskYesNo(GridLimitQuestion(), false) && formatGrid) {
        formatGrid();
        // The run goes on with its own layers.
        binding.Bind(layers, grid);
    }
}

void InsertGridAfter(TKVRGISImage* canvas, TKVRShapeList* source, TKVRShapeList* grid) {
    if (!canvas || !grid) return;
    if (source) TakeProjectionFrom(*grid, *source);
    const auto& lists = canvas->ShapeLists;
    const auto at = std::find(lists.begin(), lists.end(), source);
    // Passes the source's own index, so with layers A, B, C and source C it is 2; a source that is
    // not on the canvas gives -1.
    canvas->InsertShapeList(at == lists.end() ? -1 : int(at - lists.begin()), grid);
    canvas->RedrawLayers();
}

QString FixedNumber(double value, int decimals) {
    return FormatFloat(value, ProgramSettings().FloatPrecision, decimals);
}
