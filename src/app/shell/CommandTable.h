#pragma once
// The main window's command table: the one place where every menu and toolbar
// command is registered. A row names the command's menu path and caption, its
// shortcut and toolbar slot, its handler name, whether it refuses on an empty
// canvas, what it hands over to the dialog it opens (A attach the frame to the
// current canvas, L output log, R UpdateCanvas, P ShowProgress, D the data
// module's progress, H ShowHelpTopic) and either an opener (a dialog command)
// or the main window's own handler. A row with neither shows disabled.
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "helplauncher/RynHelp.h"
#include "model/Progress.h"

class QDialog;
class QTextEdit;
class QWidget;
class TFrameSelectedShapes;
class TKVRGISImage;
class TKVRLegend;
class TKVRShapeList;
class TRYNRegIniFile;

enum THandOver : unsigned { hoA = 1, hoL = 2, hoR = 4, hoP = 8, hoD = 16, hoH = 32 };

// What the main window lends to the dialogs it opens.
struct TCommandContext {
    QWidget* Owner = nullptr;
    TKVRGISImage* Canvas = nullptr;
    TKVRLegend* Legend = nullptr;
    QTextEdit* OutputLog = nullptr;
    std::function<void(QObject* sender)> UpdateCanvas;
    TProgressEvent ShowProgress;
    TProgressEvent DataModuleProgress;
    TRYNOnHelp ShowHelpTopic;
    TRYNRegIniFile* Store = nullptr;
    // Takes a layer a window delivered (a web service's answer); ownership passes.
    std::function<void(QObject* sender, int index, std::unique_ptr<TKVRShapeList> layer)> DataReceived;
    // Shows a dialog modally and answers its result (tests answer it themselves).
    std::function<int(QDialog& dialog)> ExecDialog;
};

// What an opener made: the dialog (freed by the runner on every path), its
// layer-selection frame when it has one, the slot of its own help event when
// it has no frame, and what to do with the result.
struct TOpenedDialog {
    std::unique_ptr<QDialog> Dialog;
    TFrameSelectedShapes* Frame = nullptr;
    TRYNOnHelp* HelpSlot = nullptr;
    // Runs before the dialog is shown (a question first, a binding); false stops.
    std::function<bool()> Before;
    // Runs after the dialog closed, with its result (also when showing it failed: -1).
    std::function<void(int result)> After;
};
using TDialogOpener = std::function<TOpenedDialog(const TCommandContext& context)>;

struct TCommandRow {
    QString Name;     // the handler name ("MinimumConvexPolygonClick")
    QString MenuPath; // menus from the top, separated by "|" ("&Analysis|&Home Range")
    QString Caption;  // the item's caption ("&Minimum Convex Polygon")
    QString Shortcut;
    int ToolbarSlot = -1; // position on the main toolbar; -1: not on it
    QString ToolbarHint;
    bool Refuses = false;
    unsigned HandOvers = 0;
    bool Checkable = false;
    QString Group; // exclusive check group ("tools", "views")
    TDialogOpener Opener;
    std::function<void()> Handler; // set by the main window for its own commands

    bool Available() const { return bool(Opener) || bool(Handler); }
};

// The table: every command of the main window in menu order. Dialog commands
// whose dialog exists carry their opener; the main window fills Handler for
// its own commands.
std::vector<TCommandRow> BuildCommandTable();

// "You must first open or create a file."
QString NoFileText();

// The refusal of a row marked so: with no layer on the current canvas it shows
// "You must first open or create a file." and answers true. Dialog commands and
// the main window's own handlers share it.
bool RefusesOnEmptyCanvas(const TCommandRow& row, const TCommandContext& context);

// The common pattern of a dialog command: refuse on an empty canvas when the row
// says so, create the dialog, attach its frame, hand over what the row names,
// show it modally and free it on every path. False when it refused or opened
// nothing. Exceptions of the dialog pass on after it was freed.
bool RunDialogCommand(const TCommandRow& row, const TCommandContext& context);

// Applies the row's hand-overs to an opened dialog (the runner's step 3 and 4).
void ApplyHandOvers(const TCommandRow& row, const TCommandContext& context, TOpenedDialog& opened);
