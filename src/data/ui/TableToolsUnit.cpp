#include "data/ui/TableToolsUnit.h"

#include "data/ui/EZFilterUnit.h"
#include "data/ui/FileVariablesUnit.h"
#include "data/ui/SortFormUnit.h"
#include "data/ui/StratifyUnit.h"
#include "display/ui/FrameDataGrid.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/SelectedShapesFrame.h"

void RegisterTableToolDialogs() {
    TFrameKVRData::RegisterTableTool(TFrameKVRData::ttFilter, [](TFrameKVRData& frame) {
        TFormEZFilter dialog(&frame);
        dialog.SetLayer(frame.Layer());
        dialog.exec();
    });
    TFrameKVRData::RegisterTableTool(TFrameKVRData::ttSort, [](TFrameKVRData& frame) {
        TSortForm dialog(&frame);
        dialog.SetDataFields(frame.Table());
        dialog.exec();
    });
    // Subset data: the record filter making new layers of the frame's canvas.
    TFrameSelectedShapes::RegisterModifierOpener(1, [](TFrameSelectedShapes& host) -> std::unique_ptr<QDialog> {
        auto dialog = std::make_unique<TFormEZFilter>(&host);
        dialog->SetImage(host.Canvas());
        dialog->SetSubsetMode();
        dialog->RYNOnHelp = host.RYNOnHelp;
        return dialog;
    });
    // File variables of the frame's selected layer, listing the frame's canvas.
    TFrameSelectedShapes::RegisterModifierOpener(3, [](TFrameSelectedShapes& host) -> std::unique_ptr<QDialog> {
        TFileVariablesForm dialog(&host);
        dialog.RYNOnHelp = host.RYNOnHelp;
        dialog.SetCanvas(host.Canvas());
        dialog.EditLayerVariables(host.KVRLegendList->SelectedShapeList());
        return nullptr;
    });
    // Stratify data on the frame's canvas with the frame's callbacks.
    TFrameSelectedShapes::RegisterModifierOpener(0, [](TFrameSelectedShapes& host) -> std::unique_ptr<QDialog> {
        auto dialog = std::make_unique<TStratifyDataForm>(&host);
        dialog->Frame->OnProgress = host.OnProgress;
        dialog->Frame->OnUpdateCanvas = host.OnUpdateCanvas;
        dialog->Frame->RYNOnHelp = host.RYNOnHelp;
        dialog->Frame->AttachCanvas(host.Canvas());
        return dialog;
    });
}
