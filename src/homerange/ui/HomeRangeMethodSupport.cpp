/*
 * Lets the sampling dialogs edit their own copies of the method settings and build the analysis
 * grid their runs need. THomeRangeMethodCopies points at settings owned elsewhere and skips null
 * pointers, so a caller may supply just some of them. EditMethodSettings opens the real method
 * dialog in edit mode and writes back on acceptance. For a run, THomeRangeGrid::Build comes first
 * and FitKernel after it, because the kernel's cell size is read from the grid's current centre
 * distance. The grid dialog borrows the layer list it is given, and Release drops that pointer.
 */
#include "homerange/ui/HomeRangeMethodSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

#include "settings/ProgramIniFile.h"
#include "display/DataFileList.h"
#include "display/ui/GISImage.h"
#include "display/ui/SelectedShapesFrame.h"
#include "homerange/ui/ConfidenceEllipseForm.h"
#include "homerange/ui/KernelForm.h"
#include "homerange/ui/MinimumCPForm.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "spatialstats/GridDefinitionsUnit.h"
#include "spatialstats/ui/GridDefinitionsForm.h"

namespace {
const QString SGridLimitChanged = QStringLiteral("Grid limit has changed.  Do you want to adjust your grid setting?");

// An empty Exec falls back to Qt's own modal loop.
int ExecWith(const TExecDialog& Exec, QDialog& Dialog) { return Exec ? Exec(Dialog) : Dialog.exec(); }
} // namespace

void THomeRangeMethodCopies::Load(TRYNRegIniFile& Store) const {
    if (MCP) *MCP = TMinimumCPForm::SavedSettings(Store);
    if (Ellipse) *Ellipse = TConfidenceEllipseForm::SavedSettings(Store);
    if (Kernel) *Kernel = TKernelHRForm::SavedSettings(Store);
}

void THomeRangeMethodCopies::Keep(TRYNRegIniFile& Store, const QString& Section) const {
    Store.BeginUpdate();
    // MCPPercent also serves LoadKept as the sign that this section was written.
    if (MCP) {
        Store.WriteInteger(Section, QStringLiteral("MCPPercent"), MCP->Percent);
        Store.WriteInteger(Section, QStringLiteral("MCPCentroidType"), MCP->CentroidType);
    }
    if (Ellipse) {
        Store.WriteString(Section, QStringLiteral("EllipseLevels"), Ellipse->Levels);
        Store.WriteInteger(Section, QStringLiteral("EllipseMethod"), Ellipse->Method);
    }
    if (Kernel) {
        Store.WriteString(Section, QStringLiteral("KernelLevels"), Kernel->Levels);
        Store.WriteInteger(Section, QStringLiteral("KernelWidthMethod"), Kernel->WidthMethod);
        Store.WriteFloat(Section, QStringLiteral("KernelUseValue"), Kernel->UseValue);
        Store.WriteInteger(Section, QStringLiteral("KernelAdHocChoice"), Kernel->AdHocChoice);
        Store.WriteFloat(Section, QStringLiteral("KernelSensitivity"), Kernel->Sensitivity);
        Store.WriteBool(Section, QStringLiteral("KernelDisplace"), Kernel->Displace);
        Store.WriteFloat(Section, QStringLiteral("KernelDisplacement"), Kernel->Displacement);
        Store.WriteString(Section, QStringLiteral("KernelExpansionField"), Kernel->ExpansionField);
    }
    Store.EndUpdate();
}

bool THomeRangeMethodCopies::LoadKept(TRYNRegIniFile& Store, const QString& Section) const {
    // The value's type is asked for, because a default returned by a read could not be told from a
    // stored number.
    if (Store.ValueType(Section, QStringLiteral("MCPPercent")) == TRegValueType::rvNone) return false;
    if (MCP) {
        // The copy's current value is the fallback for a single missing entry. A stored number
        // outside the range is pulled back, so 5 becomes 10 and 250 becomes 100, whereas an
        // unknown centroid type below becomes 0.
        MCP->Percent = std::clamp(int(Store.ReadInteger(Section, QStringLiteral("MCPPercent"), MCP->Percent)), 10, 100);
        const int type = Store.ReadInteger(Section, QStringLiteral("MCPCentroidType"), MCP->CentroidType);
        MCP->CentroidType = type >= 0 && type < 10 ? type : 0;
    }
    if (Ellipse) {
        Ellipse->Levels = Store.ReadString(Section, QStringLiteral("EllipseLevels"), Ellipse->Levels);
        const int method = Store.ReadInteger(Section, QStringLiteral("EllipseMethod"), Ellipse->Method);
        Ellipse->Method = method >= 0 && method < 3 ? method : 0;
    }
    if (Kernel) {
        Kernel->Levels = Store.ReadString(Section, QStringLiteral("KernelLevels"), Kernel->Levels);
        const int width = Store.ReadInteger(Section, QStringLiteral("KernelWidthMethod"), Kernel->WidthMethod);
        // An unknown width method falls back to wwLeastSquaresCV, as it does in the kernel
        // dialog's SetSettings and SavedSettings.
        Kernel->WidthMethod = width >= 0 && width < 3 ? width : wwLeastSquaresCV;
        Kernel->UseValue = Store.ReadFloat(Section, QStringLiteral("KernelUseValue"), Kernel->UseValue);
        Kernel->AdHocChoice = Store.ReadInteger(Section, QStringLiteral("KernelAdHocChoice"), Kernel->AdHocChoice) == 1 ? 1 : 0;
        Kernel->Sensitivity = Store.ReadFloat(Section, QStringLiteral("KernelSensitivity"), Kernel->Sensitivity);
        Kernel->Displace = Store.ReadBool(Section, QStringLiteral("KernelDisplace"), Kernel->Displace);
        Kernel->Displacement = Store.ReadFloat(Section, QStringLiteral("KernelDisplacement"), Kernel->Displacement);
        Kernel->ExpansionField = Store.ReadString(Section, QStringLiteral("KernelExpansionField"), Kernel->ExpansionField);
    }
    return true;
}

bool EditMethodSettings(int Method, const THomeRangeMethodCopies& Copies, QWidget* Parent, const TExecDialog& Exec) {
    switch (Method) {
    case hmMinimumConvexPolygon: {
        if (!Copies.MCP) return false;
        TMinimumCPForm d(Parent);
        // Edit mode has to be on before the dialog is shown. Otherwise its show event would
        // restore stored values over the ones set here, and its end would save the edited copy to
        // the store.
        d.SetEditMode(true);
        d.SetSettings(*Copies.MCP);
        if (ExecWith(Exec, d) == QDialog::Accepted) *Copies.MCP = d.Settings();
        return true;
    }
    case hmFrequencyEllipse: {
        if (!Copies.Ellipse) return false;
        TConfidenceEllipseForm d(Parent);
        d.SetEditMode(true);
        d.SetSettings(*Copies.Ellipse);
        if (ExecWith(Exec, d) == QDialog::Accepted) *Copies.Ellipse = d.Settings();
        return true;
    }
    case hmFixedKernel:
    case hmAdaptiveKernel: {
        if (!Copies.Kernel) return false;
        TKernelHRForm d(Parent);
        d.SetEditMode(true);
        TKernelSettings copy = *Copies.Kernel;
        // The type goes into a local copy, so a cancelled dialog leaves even the caller's
        // KernelType unchanged.
        copy.KernelType = Method == hmAdaptiveKernel ? ktAdaptiveKernel : ktFixedKernel;
        d.SetSettings(copy);
        if (ExecWith(Exec, d) == QDialog::Accepted) {
            // Settings() raises when a number the chosen method needs is missing, for instance
            // "abc" as the least-squares From. The assignment is then not carried out and the old
            // settings stay. The function still answers true, since the method does have a dialog.
            try {
                *Copies.Kernel = d.Settings();
            } catch (const Exception& e) {
                ReportError(e.Message());
            }
        }
        return true;
    }
    default: return false;
    }
}

// ---------------------------------------------------------------------------

THomeRangeGrid::THomeRangeGrid(QWidget* Owner) {
    GridForm = new TGridDefinitionsForm(Owner);
    GridForm->MakeCurrent();
    GridForm->GridTypeBox->setCurrentIndex(gtSquares);
    GridForm->GridTypeBox->setEnabled(false);
    GridForm->BufferCountEdit->setValue(10);
}

int THomeRangeGrid::Run(QDialog& Dialog) { return ExecWith(Exec, Dialog); }

void THomeRangeGrid::Follow(TDataFileList& Layers) {
    GridForm->SetDataFileList(&Layers);
    // The default distance is asked for once the layers have been handed over, so the order of
    // these two lines matters.
    GridForm->CenterDistanceEdit->setValue(GridForm->GridFunctions->DefaultCenterDistance());
}

void THomeRangeGrid::Release() {
    // The grid dialog and its functions object each hold the list pointer. Both are cleared
    // because the list in Format is a local that ends with the call.
    GridForm->DataFileList = nullptr;
    GridForm->GridFunctions->DataFileList = nullptr;
}

void THomeRangeGrid::Format(TFrameSelectedShapes* Frame) {
    TDataFileList list;
    std::unique_ptr<TKVRShapeList> combined;
    if (!Frame->CollectChecked(list)) return;
    // When merging fails, the list keeps the separate layers and the grid is formatted for those.
    if (Frame->CheckBoxCombineData->isChecked()) {
        combined = std::make_unique<TKVRShapeList>();
        if (Frame->MergeInto(list, combined.get())) {
            list.ClearLayers();
            list.AddLayer(combined.get());
        }
    }
    GridForm->SetImage(Frame->Canvas());
    if (FollowsLayers) Follow(list);
    Run(*GridForm);
    FollowsLayers = false;
    Release();
    // Emptied before the locals go: combined is declared after list, so it is destroyed first and
    // list would still refer to it.
    list.ClearLayers();
}

std::unique_ptr<TKVRShapeList> THomeRangeGrid::Build(TDataFileList& Layers, TFrameSelectedShapes* Frame) {
    if (FollowsLayers) GridForm->SetDataFileList(&Layers);
    if (GridForm->LimitsChanged && AskYesNo(SGridLimitChanged)) Format(Frame);
    // If Format ran above, FollowsLayers is now false and the values the user entered stay as they
    // are.
    if (FollowsLayers) Follow(Layers);
    auto grid = std::make_unique<TKVRShapeList>();
    grid->FileType = sftOther;
    grid->Role = 3;
    GridForm->GridFunctions->GridType = gtSquares;
    GridForm->GridFunctions->CreateGrid(grid.get());
    return grid;
}

void THomeRangeGrid::FitKernel(TKernelSettings& Settings, TDataFileList& Layers) const {
    double range = 0.0;
    // The range is the longest extent side over the layers, null entries skipped, and 0 for an
    // empty list. A range of 1234.56 gives From 6.1728, rounded to 6.173, and To 617.28.
    for (TKVRShapeList* l : Layers.Layers())
        if (l) {
            const TDoubleRect e = l->GetExtent();
            range = std::max({range, e.XMax - e.XMin, e.YMax - e.YMin});
        }
    Settings.RangeEstimate = range;
    Settings.From = std::round(0.005 * range * 1000.0) / 1000.0;
    Settings.To = std::round(0.5 * range * 1000.0) / 1000.0;
    Settings.CellSize = GridForm->GridFunctions->CenterDistance;
    Settings.PilotRadius = GridForm->GridFunctions->CenterDistance;
}
