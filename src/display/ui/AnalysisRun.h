#pragma once
// The run protocol every analysis dialog follows on "Calc&ulate": collect the
// ticked layers of the layer-selection frame (or one combined copy of them),
// run the computation for each layer with the busy cursor shown, skip a layer
// closed meanwhile, ask the host to repaint when layers were added and to show
// the results when the output page asks for it. Everything the run made (the
// layer list, the combined layer, the cursor) is released on every path, and
// an error of the computation ends in the reporter.
#include <QPointer>

#include <functional>
#include <memory>

#include "display/DataFileList.h"

class QObject;
class QWidget;
class TFrameSelectedShapes;
class TKVRGISImage;
class TKVRShapeList;

class AnalysisRun {
public:
    AnalysisRun(TFrameSelectedShapes& frame, QObject* sender);
    ~AnalysisRun();
    AnalysisRun(const AnalysisRun&) = delete;
    AnalysisRun& operator=(const AnalysisRun&) = delete;

    // The computation for one layer of the run (index in the run's list).
    using TLayerStep = std::function<void(TKVRShapeList* layer, int index)>;
    // Runs the protocol. outputSheet: the dialog's output page (results are
    // shown through showResults when a check box on it is ticked). True when
    // every collected layer went through the computation without error.
    bool Execute(const TLayerStep& step, const QWidget* outputSheet = nullptr,
                 const std::function<void()>& showResults = {});

    TDataFileList& List() { return m_list; }
    // The combined layer while the run lasts (nil without "Combine").
    TKVRShapeList* CombinedLayer() const { return m_combined.get(); }
    int LayersRun() const { return m_layersRun; }
    int LayersSkipped() const { return m_layersSkipped; }

private:
    TFrameSelectedShapes& m_frame;
    QObject* m_sender;
    QPointer<TKVRGISImage> m_canvas;
    TDataFileList m_list;
    std::unique_ptr<TKVRShapeList> m_combined;
    int m_layersRun = 0;
    int m_layersSkipped = 0;
};
