#pragma once
// Set-up shared by the movement and space-time dialogs (association, density
// bins, space-time clustering, time-series autocorrelation, movements): a
// point-layer shapes frame above a page control, and named check boxes.
#include <QString>

class QCheckBox;
class QTabWidget;
class QWidget;
class TFrameSelectedShapes;

// A check box named `name` (its settings key) with its caption and state.
QCheckBox* NamedCheckBox(QWidget* parent, const char* name, const QString& caption, bool checked,
                         bool enabled = true);

// The "SelectedShapes" frame of `dialog`, offering point layers only.
TFrameSelectedShapes* CreatePointShapesFrame(QWidget* dialog);

// The dialog's "PageControl1" tab widget.
QTabWidget* CreatePageControl(QWidget* dialog);
