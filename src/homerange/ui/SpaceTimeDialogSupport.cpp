/*
 * Builds widgets the space-time dialogs share, each parented to the widget passed in, which
 * deletes it; apart from the check box captions and states, the callers do the layout and signal
 * wiring.
 */
#include "homerange/ui/SpaceTimeDialogSupport.h"

#include <QCheckBox>
#include <QTabWidget>

#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/SelectedShapesFrame.h"

QCheckBox* NamedCheckBox(QWidget* parent, const char* name, const QString& caption, bool checked, bool enabled) {
    auto* b = new QCheckBox(caption, parent);
    // Settings are stored under this name, so renaming a box loses its saved state.
    b->setObjectName(QString::fromLatin1(name));
    b->setChecked(checked);
    b->setEnabled(enabled);
    return b;
}

TFrameSelectedShapes* CreatePointShapesFrame(QWidget* dialog) {
    auto* frame = new TFrameSelectedShapes(dialog);
    frame->setObjectName(QStringLiteral("SelectedShapes"));
    // Every shape is read as a point: only point layers are offered.
    frame->KVRLegendList->SetOptions(TKVRShapeTypeSet{stPoint});
    return frame;
}

QTabWidget* CreatePageControl(QWidget* dialog) {
    auto* pages = new QTabWidget(dialog);
    pages->setObjectName(QStringLiteral("PageControl1"));
    return pages;
}
