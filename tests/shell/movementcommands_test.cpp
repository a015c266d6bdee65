// The movement and space-time commands open their dialogs, each of its own
// class, bound to the current canvas and handed the help callback.
#include <gtest/gtest.h>

#include <QDialog>

#include <map>

#include "app/shell/CommandTable.h"
#include "display/ui/GISImage.h"
#include "display/ui/SelectedShapesFrame.h"
#include "homerange/ui/AssociationForm.h"
#include "homerange/ui/DensityBinsForm.h"
#include "homerange/ui/MantelsForm.h"
#include "homerange/ui/MovementsForm.h"
#include "homerange/ui/TimeSeriesACFForm.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"

namespace {

// The cast gives null for a dialog of another class, and the short-circuit then returns false
// before the frame is touched. The help callback is tested only for being set, not for which one
// it is. Each instantiation has the same signature, so it fits the plain function pointer in the
// case table.
template <typename Form> bool BoundTo(QDialog& d, TKVRGISImage* canvas) {
    auto* f = qobject_cast<Form*>(&d);
    return f && f->SelectedShapes->Canvas() == canvas && bool(f->SelectedShapes->RYNOnHelp);
}

} // namespace

TEST(MovementCommands, OpenBoundToTheCurrentCanvas) {
    // Declared before the canvas, which is given its address, so that it is destroyed after it.
    TKVRShapeList layer;
    layer.ShapeType = stPoint;
    (new TKVRPointShape(&layer))->SetXY(1, 2);
    TKVRGISImage canvas;
    canvas.AddShapeList(&layer);
    std::map<QString, TCommandRow> byName;
    for (const TCommandRow& r : BuildCommandTable()) byName[r.Name] = r;
    TCommandContext c;
    c.Canvas = &canvas;
    c.UpdateCanvas = [](QObject*) {};
    c.ShowProgress = [](void*, TProgressStage, int, bool, const QRect&, const QString&) {};
    c.ShowHelpTopic = [](QObject*, const QString&) {};
    const struct {
        const char* row;
        bool (*bound)(QDialog&, TKVRGISImage*);
    } cases[] = {
        {"Movements1Click", BoundTo<TMovementsForm>},
        {"Autocorrelation1Click", BoundTo<TTimeSeriesACFForm>},
        {"SpaceTime1Click", BoundTo<TMantelsForm>},
        {"SpatialAggregation1Click", BoundTo<TAssociationForm>},
        {"DensityBinning1Click", BoundTo<TFormDensityBins>},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.row);
        int shown = 0;
        bool bound = false;
        // Takes the place of the modal loop, so nothing blocks. It is set anew on each pass
        // because it captures that pass's locals by reference; bound stays false if no dialog
        // arrives.
        c.ExecDialog = [&](QDialog& d) {
            ++shown;
            bound = k.bound(d, &canvas);
            return int(QDialog::Rejected);
        };
        // at() throws on a name the table lacks, where operator[] would hand over an empty row.
        EXPECT_TRUE(RunDialogCommand(byName.at(QString::fromLatin1(k.row)), c));
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(bound);
    }
}
