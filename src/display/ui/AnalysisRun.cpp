/*
 * Runs an analysis step over the layers checked in a frame, either one by one or merged into a
 * single temporary layer. Execute collects the layers, merges them if asked, calls the step for
 * each layer still present, then refreshes the canvas and legend and shows the results. The layer
 * list and the combined layer are members that live for one run: they are reset at its start and
 * released after the results are shown.
 */
#include "display/ui/AnalysisRun.h"

#include <QCheckBox>
#include <QGuiApplication>

#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "model/LayerProjection.h"

namespace {
// Ties the wait cursor to a scope, so early returns restore it too. Override cursors stack, so a
// copy would restore one too many.
class TBusyCursor {
public:
    TBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};
} // namespace

AnalysisRun::AnalysisRun(TFrameSelectedShapes& frame, QObject* sender)
    : m_frame(frame), m_sender(sender), m_canvas(frame.Canvas()) {}

AnalysisRun::~AnalysisRun() {
    // Emptied before the combined layer is freed, so the list never holds a dangling pointer to
    // it.
    m_list.ClearLayers();
    m_combined.reset();
}

bool AnalysisRun::Execute(const TLayerStep& step, const QWidget* outputSheet, const std::function<void()>& showResults) {
    m_layersRun = m_layersSkipped = 0;
    m_list.ClearLayers();
    m_combined.reset();
    if (m_frame.CheckBoxCombineData->isChecked()) {
        m_combined = std::make_unique<TKVRShapeList>();
        m_combined->Name = QStringLiteral("Combined Data");
    }
    bool completed = false;
    {
        // The inner block ends before showResults, which therefore runs with the normal cursor.
        TBusyCursor busy;
        if (!m_frame.CollectChecked(m_list)) return false;
        if (m_combined) {
            std::vector<const TKVRGISObject*> sources(m_list.Layers().begin(), m_list.Layers().end());
            TakeCommonProjection(*m_combined, sources);
            if (!m_frame.MergeInto(m_list, m_combined.get())) {
                m_list.ClearLayers();
                m_combined.reset();
                return false;
            }
            // From here the list holds just the merged layer, so the step runs once, with index 0.
            m_list.ClearLayers();
            m_list.AddLayer(m_combined.get());
        }
        // Compared after the loop to see whether the steps added shape layers to the canvas.
        const int shapeLayersBefore = m_canvas ? int(m_canvas->ShapeLists.size()) : 0;
        try {
            for (int i = 0; i < m_list.Count(); ++i) {
                TKVRShapeList* layer = m_list.GetItem(i);
                // A layer closed while an earlier one ran is only compared, never used.
                const bool alive = layer && (layer == m_combined.get() || (m_canvas && m_canvas->ContainsShapeList(layer)));
                if (!alive) {
                    ++m_layersSkipped;
                    continue;
                }
                step(layer, i);
                ++m_layersRun;
            }
            // Reached only if no step threw. After an exception the remaining layers are not run,
            // but the canvas and legend are still updated.
            completed = true;
        } catch (const Exception& e) {
            ReportError(e.Message());
        } catch (const std::exception& e) {
            ReportError(QString::fromLocal8Bit(e.what()));
        }
        if (m_canvas && int(m_canvas->ShapeLists.size()) > shapeLayersBefore && m_frame.OnUpdateCanvas)
            m_frame.OnUpdateCanvas(m_sender);
        m_frame.KVRLegendList->Refresh();
    }
    if (completed && showResults && TFrameSelectedShapes::AnyCheckBoxChecked(outputSheet)) showResults();
    m_list.ClearLayers();
    m_combined.reset();
    // A skipped layer makes the result false even though the results were shown.
    return completed && m_layersSkipped == 0;
}
