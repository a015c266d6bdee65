#pragma once
// Writes a headless analysis report into a results window's report page, and
// the small pieces the movement and space-time dialogs share (the yes/no
// question about changed grid limits, the modifier combo).
#include <QString>

#include <functional>

#include "homerange/AnalysisReport.h"

class QComboBox;
class QWidget;
class TFormGenericResults;
class TFrameResults;

// Replays the report's lines, headings, indents and tab stops (measured with
// the results window's font).
void ReplayReport(TFormGenericResults& window, const TAnalysisReport& report);
class TFrameMemo;
void ReplayReport(TFrameMemo& memo, const TAnalysisReport& report);

// The question the grid-based dialogs ask; tests replace it.
using TAskYesNo = std::function<bool(QWidget* parent, const QString& text)>;
bool AskYesNoBox(QWidget* parent, const QString& text);
inline constexpr char SGridLimitChanged[] = "Grid limit has changed.  Do you want to adjust your grid setting?";

// The data-modifier combo of "Stratify Data", "Subset Data", "Output Log".
QComboBox* ModifierCombo(QWidget* parent, const QString& name, bool redefineVariables = false);

class TKVRGISImage;
class TKVRShapeList;
// Puts a new layer on the canvas right after source and its child layers (on
// top when source is not on the canvas); the canvas owns it from then on.
void PlaceLayerAfter(TKVRGISImage* canvas, TKVRShapeList* source, TKVRShapeList* layer);

// The hourglass cursor while the guard lives.
class TBusyCursorGuard {
public:
    TBusyCursorGuard();
    ~TBusyCursorGuard();
    TBusyCursorGuard(const TBusyCursorGuard&) = delete;
    TBusyCursorGuard& operator=(const TBusyCursorGuard&) = delete;
};
