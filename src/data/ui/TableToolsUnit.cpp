/*
 * Connects dialogs to the windows and services that use them by storing callbacks, so the opening
 * side needs no dialog class. One function fills the service hooks; the other runs it first and
 * then registers the openers. Hooks that need the data module look it up when they run, so they
 * follow a module made later. The table-structure check is the exception: it is stored in the
 * module object itself. Some openers run their dialog on the spot, others hand it back to the host
 * unshown.
 */
#include "data/ui/TableToolsUnit.h"

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "data/DatabasePaths.h"
#include "data/TableExport.h"
#include "data/ui/DataModuleGlobal.h"
#include "data/ui/DatabaseLinksUnit.h"
#include "data/ui/EZFilterUnit.h"
#include "data/ui/FieldDefsUnit.h"
#include "data/ui/FileVariablesUnit.h"
#include "data/ui/SortFormUnit.h"
#include "data/ui/StratifyUnit.h"
#include "display/ui/FrameDataGrid.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/GISShapeList.h"
#include "model/TableLink.h"

// Hooks are assigned, not appended, so a second call replaces the first one's lambdas. A null
// module skips only the structure check.
void InstallTableToolServices(TDataModuleGlobal* module) {
    // Saving a new file and confirming the columns of a table being saved.
    TNewDBFile::SaveDataTable() = [](TNewDBFile* editor, TKVRDataFields* table) {
        TDataModuleGlobal* m = DataModuleGlobal();
        return m && m->SaveDataTable(editor, table);
    };
    if (module)
        module->OnConfirmTableStructure = [](TKVRDataFields* table, const QString& extension) {
            // The new-file editor serves as the confirmation window, with the file type fixed by
            // the extension and its chooser hidden. Closing it in any way other than accepting
            // gives false.
            TNewDBFile form;
            form.SaveMode = true;
            form.LoadFields(table);
            form.SelectFileTypeByExtension(extension);
            form.ShowFileType(false);
            form.ButtonSave->setText(QStringLiteral("&Accept"));
            return form.exec() == QDialog::Accepted;
        };
    // Reading tables for the file variables dialog.
    TFileVariablesServices& files = FileVariablesServices();
    files.GetFieldNames = [](const QString& name, int kind, TKVRDataSet* dataSet, QStringList& names) {
        return GetFieldNames(name, kind, dataSet, names);
    };
    files.ReadLayerFromTable = [](TKVRShapeList* layer) {
        TDataModuleGlobal* m = DataModuleGlobal();
        if (!m) return false;
        return TDatabasePaths::ReadLayerFromTable(m->GISReadWrite, layer);
    };
    files.EditLinks = [](QWidget* parent, TKVRShapeList* layer, QStringList& columns) {
        TDatabaseLinksForm links(parent);
        links.SetLayer(layer);
        // Comes after SetLayer, so a child name that call may have filled in does not stay.
        links.EditChildName->clear();
        links.exec();
        // The dialog's result code is not used: an active link decides, even one that was active
        // before the window opened. On false, columns is left untouched.
        if (!layer->Table()->Link()->Active) return false;
        columns = links.ParentItems() + links.ChildItems();
        return true;
    };
    // The links dialog's file choice and column lists.
    TDatabaseLinksForm::ChooseLinkFile() = [](QWidget* parent) {
        TDataModuleGlobal* m = DataModuleGlobal();
        if (!m) return QString();
        m->LinkFileOpenDialog.Filter = QStringLiteral("DBase (*.dbf)|*.dbf|Text (*.txt)|*.txt|Excel (*.xls)|*.xls");
        // An empty name stands for both a cancelled choice and an absent module.
        return m->LinkFileOpenDialog.Execute(parent) ? m->LinkFileOpenDialog.FileName : QString();
    };
    TDatabaseLinksForm::ListColumns() = [](const QString& file, int kind) {
        QStringList names;
        GetFieldNames(file, kind, nullptr, names);
        return names;
    };
}

void RegisterTableToolDialogs() {
    InstallTableToolServices(DataModuleGlobal());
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
        // The unique_ptr owns the dialog although the host is its Qt parent. Deleting the dialog
        // takes it off the parent's child list, so the pointer must be released before the host is
        // destroyed.
        auto dialog = std::make_unique<TFormEZFilter>(&host);
        dialog->SetImage(host.Canvas());
        dialog->SetSubsetMode();
        dialog->RYNOnHelp = host.RYNOnHelp;
        return dialog;
    });
    // File variables of the frame's selected layer, listing the frame's canvas.
    TFrameSelectedShapes::RegisterModifierOpener(3, [](TFrameSelectedShapes& host) -> std::unique_ptr<QDialog> {
        // This dialog lives on the stack and is done when EditLayerVariables returns, so the
        // opener has nothing to hand back and returns null.
        TFileVariablesForm dialog(&host);
        dialog.RYNOnHelp = host.RYNOnHelp;
        dialog.SetCanvas(host.Canvas());
        dialog.EditLayerVariables(host.KVRLegendList->SelectedShapeList());
        return nullptr;
    });
    // Stratify data on the frame's canvas with the frame's callbacks.
    TFrameSelectedShapes::RegisterModifierOpener(0, [](TFrameSelectedShapes& host) -> std::unique_ptr<QDialog> {
        auto dialog = std::make_unique<TStratifyDataForm>(&host);
        // The callbacks are copied before the canvas is attached, so they are in place for
        // whatever attaching triggers. A later change on the host does not reach this dialog.
        dialog->Frame->OnProgress = host.OnProgress;
        dialog->Frame->OnUpdateCanvas = host.OnUpdateCanvas;
        dialog->Frame->RYNOnHelp = host.RYNOnHelp;
        dialog->Frame->AttachCanvas(host.Canvas());
        return dialog;
    });
}
