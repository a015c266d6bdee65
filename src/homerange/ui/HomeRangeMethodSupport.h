#pragma once
// What the dialogs that estimate home ranges for samples of a layer (the
// sample-size area curves and Random Select) share: editing their copies of
// the method dialogs' settings in the real method dialogs, and the square
// analysis grid of the harmonic-mean and kernel methods with the kernel
// settings fitted to it.
#include <QString>

#include <functional>
#include <memory>

#include "homerange/EllipseFunctions.h"
#include "homerange/KernelHomeRange.h"
#include "homerange/MCP.h"

class QDialog;
class QWidget;
class TDataFileList;
class TFrameSelectedShapes;
class TGridDefinitionsForm;
class TKVRShapeList;
class TRYNRegIniFile;

// Shows a dialog modally and answers its result (tests answer it themselves).
using TExecDialog = std::function<int(QDialog& Dialog)>;

// The methods of both dialogs' lists, in their common order.
enum THomeRangeMethod : int {
    hmMinimumConvexPolygon = 0,
    hmFrequencyEllipse = 1,
    hmHarmonicMean = 2,
    hmFixedKernel = 3,
    hmAdaptiveKernel = 4,
};
inline bool MethodUsesGrid(int Method) {
    return Method == hmHarmonicMean || Method == hmFixedKernel || Method == hmAdaptiveKernel;
}

// The settings copies of the MCP, ellipse and kernel methods.
struct THomeRangeMethodCopies {
    TMCPSettings* MCP = nullptr;
    TEllipseSettings* Ellipse = nullptr;
    TKernelSettings* Kernel = nullptr;
    // Fills the copies with what the method dialogs saved last.
    void Load(TRYNRegIniFile& Store) const;
    // A dialog's own copies kept in its Section of the store (the values that
    // "&Edit Method" sets; the kernel's search range and cell size follow each
    // run and are not kept), and read back: false, copies untouched, when
    // nothing was kept there.
    void Keep(TRYNRegIniFile& Store, const QString& Section) const;
    bool LoadKept(TRYNRegIniFile& Store, const QString& Section) const;
};

// "&Edit Method" for the MCP, ellipse and kernel methods: the method's dialog
// in edit mode on a copy of the settings (the kernel of the type Method
// names), shown through Exec; OK takes its values, Cancel leaves the settings
// as they were. False for the harmonic mean, whose settings are its grid's.
bool EditMethodSettings(int Method, const THomeRangeMethodCopies& Copies, QWidget* Parent, const TExecDialog& Exec);

// The analysis grid of these dialogs: a grid dialog of squares with ten rings
// of buffer cells, whose limits and centre distance follow the layers of each
// run until the user has formatted the grid himself.
class THomeRangeGrid {
public:
    explicit THomeRangeGrid(QWidget* Owner);
    TGridDefinitionsForm* GridForm;  // owned by the owner dialog
    bool FollowsLayers = true;
    TExecDialog Exec;

    // "Format Grid...": the layers checked in Frame (combined when asked)
    // handed to the grid dialog while it follows them; the dialog shown
    // modally; from then on the grid keeps the user's settings.
    void Format(TFrameSelectedShapes* Frame);
    // The grid of a run over Layers: asks "Grid limit has changed. ..." when
    // the user's grid no longer fits them (Yes formats it through Frame).
    std::unique_ptr<TKVRShapeList> Build(TDataFileList& Layers, TFrameSelectedShapes* Frame);
    // The kernel settings of a run over Layers on the grid built last: the
    // window-width search range from the largest extent side R of the layers
    // (From 0.005 R, To 0.5 R, to three decimals), cell size and pilot radius
    // the grid's centre distance.
    void FitKernel(TKernelSettings& Settings, TDataFileList& Layers) const;
    // Forgets the layers handed to the grid dialog (they belong to the run).
    void Release();

private:
    int Run(QDialog& Dialog);
    void Follow(TDataFileList& Layers);
};
