/*
 * Writes a finished report into a results window and supplies small helpers that dialogs share: a
 * yes/no question, a modifier list, layer insertion and a wait cursor. The report is a list of
 * items replayed in order, so indents and tabs are set by items of their own between the text
 * lines. The helpers keep no state here; the cursor guard changes the application-wide cursor
 * stack.
 */
#include "homerange/ui/ReportReplay.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QMessageBox>

#include "display/ui/ResultsForm.h"
#include "display/ui/TextEditUnit.h"
#include "model/LayerProjection.h"
#include "model/ProgramValues.h"

void ReplayReport(TFormGenericResults& window, const TAnalysisReport& report) {
    ReplayReport(*window.FrameResults->FrameMemo, report);
}

void ReplayReport(TFrameMemo& window, const TAnalysisReport& report) {
    const QFontMetrics metrics = window.RichEdit()->fontMetrics();
    for (const TReportItem& item : report.Items()) {
        switch (item.Kind) {
        case TReportItem::rkBlank: window.AddBlankLine(); break;
        case TReportItem::rkLine: window.AddLine(item.Text, item.Colour, item.Style); break;
        case TReportItem::rkHeading: window.AddHeading(item.Text); break;
        case TReportItem::rkIndent: window.SetFirstIndent(item.Value); break;
        // The stop is measured in the memo's own font: text 80 pixels wide with a Value of 10 puts
        // it at 90. Earlier stops are cleared first, so this one stands alone.
        case TReportItem::rkTab:
            window.ResetTabs();
            window.SetTab(0, metrics.horizontalAdvance(item.Text) + item.Value);
            break;
        case TReportItem::rkEmphasis: window.AddLine(item.Text, std::uint32_t(ReportEmphasisColor)); break;
        }
    }
}

// Closing the box with Escape counts as No, so only an explicit Yes returns true.
bool AskYesNoBox(QWidget* parent, const QString& text) {
    return QMessageBox::question(parent, QStringLiteral("Confirm"), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

// Index 2 is "Redefine Variables" or "Output Log" depending on the flag, so code that acts on the
// index must know which list was built.
QComboBox* ModifierCombo(QWidget* parent, const QString& name, bool redefineVariables) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    if (redefineVariables)
        combo->addItems({QStringLiteral("Stratify Data"), QStringLiteral("Subset Data"),
                         QStringLiteral("Redefine Variables"), QStringLiteral("Colors")});
    else
        combo->addItems({QStringLiteral("Stratify Data"), QStringLiteral("Subset Data"), QStringLiteral("Output Log")});
    combo->setCurrentIndex(0);
    return combo;
}

#include "display/ui/GISImage.h"

// The projection is copied before the canvas receives the layer. The index passed is the source's
// own (third in the list gives 2), or -1 when the source isn't listed.
void PlaceLayerAfter(TKVRGISImage* canvas, TKVRShapeList* source, TKVRShapeList* layer) {
    if (!canvas || !layer) return;
    if (source) TakeProjectionFrom(*layer, *source);
    const auto& lists = canvas->ShapeLists;
    const auto at = std::find(lists.begin(), lists.end(), source);
    canvas->InsertShapeList(at == lists.end() ? -1 : int(at - lists.begin()), layer);
}

// Qt stacks override cursors, so guards may nest; each destructor pops the one its constructor
// pushed, also on early return or exception.
TBusyCursorGuard::TBusyCursorGuard() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
TBusyCursorGuard::~TBusyCursorGuard() { QGuiApplication::restoreOverrideCursor(); }
