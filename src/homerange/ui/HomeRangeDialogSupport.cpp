/*
 * Builds the widgets the home-range dialogs share and carries a run's results to the map and the
 * results window. The two Create functions hand back plain structs of pointers whose widgets hang
 * under a page without a parent, so a tab control has to adopt that page; AddOutputAndModifierTabs
 * does this for both. The object names given here matter, because saved settings are read back
 * under the same names. During a run, PlaceAfterSource passes new layers to the canvas and
 * WriteReport appends text lines. CheckLevelsText stands apart and only judges a string.
 */
#include "homerange/ui/HomeRangeDialogSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "data/TextFileParser.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/ResultsForm.h"
#include "display/ui/SelectedShapesFrame.h"
#include "display/ui/TextEditUnit.h"
#include "model/GISShapeList.h"
#include "model/LayerProjection.h"

THomeRangeOutputPage THomeRangeOutputPage::Create(QWidget* extraFirst) {
    THomeRangeOutputPage p;
    p.Page = new QWidget;
    auto* layout = new QVBoxLayout(p.Page);
    if (extraFirst) layout->addWidget(extraFirst);
    p.CheckBoxAreas = new QCheckBox(QStringLiteral("Polygon &Areas"), p.Page);
    p.CheckBoxAreas->setObjectName(QStringLiteral("CheckBoxAreas"));
    p.CheckBoxPerimeters = new QCheckBox(QStringLiteral("&Polygon Perimeters"), p.Page);
    p.CheckBoxPerimeters->setObjectName(QStringLiteral("CheckBoxPerimeters"));
    p.CheckBoxVerticies = new QCheckBox(QStringLiteral("Polygon &Verticies"), p.Page);
    p.CheckBoxVerticies->setObjectName(QStringLiteral("CheckBoxVerticies"));
    p.ComboBoxVertexType = new QComboBox(p.Page);
    p.ComboBoxVertexType->setObjectName(QStringLiteral("ComboBoxVertexType"));
    p.ComboBoxVertexType->addItems(
        {QStringLiteral("Tab Delineated"), QStringLiteral("Comma Delineated"), QStringLiteral("Space Delineated")});
    // Adding items to an empty combo box selects entry 0 by itself, so the selection is cleared
    // afterwards. Delimiter() then answers -1 until the user or a caller picks an entry.
    p.ComboBoxVertexType->setCurrentIndex(-1);
    layout->addWidget(p.CheckBoxAreas);
    layout->addWidget(p.CheckBoxPerimeters);
    auto* vertices = new QHBoxLayout;
    vertices->addWidget(p.CheckBoxVerticies);
    vertices->addWidget(p.ComboBoxVertexType, 1);
    layout->addLayout(vertices);
    layout->addStretch();
    return p;
}

int THomeRangeOutputPage::Delimiter() const { return ComboBoxVertexType ? ComboBoxVertexType->currentIndex() : -1; }

THomeRangeModifierPage THomeRangeModifierPage::Create(TFrameSelectedShapes* frame, QWidget* dialog) {
    THomeRangeModifierPage p;
    p.Page = new QWidget;
    p.DBComboBoxEhModifiers = new QComboBox(p.Page);
    p.DBComboBoxEhModifiers->setObjectName(QStringLiteral("DBComboBoxEhModifiers"));
    p.DBComboBoxEhModifiers->addItems(
        {QStringLiteral("Stratify Data"), QStringLiteral("Subset Data"), QStringLiteral("Output Log")});
    p.DBComboBoxEhModifiers->setCurrentIndex(0);
    p.ButtonRunModifier = new QPushButton(QStringLiteral(">>"), p.Page);
    auto* layout = new QHBoxLayout(p.Page);
    layout->addWidget(p.DBComboBoxEhModifiers, 1);
    layout->addWidget(p.ButtonRunModifier);
    QComboBox* box = p.DBComboBoxEhModifiers;
    // The frame is the connection's context, so the connection ends with it and the captured
    // pointer is not used after its death. The QPointer is null when no dialog was given or when
    // it has been destroyed; both cases take the plain RunModifier path.
    QObject::connect(p.ButtonRunModifier, &QPushButton::clicked, frame, [frame, box, owner = QPointer<QWidget>(dialog)] {
        const int kind = TFrameSelectedShapes::ModifierKind(TFrameSelectedShapes::mcOutputLog, box->currentIndex());
        if (owner) frame->RunModifierHidden(owner, kind);
        else frame->RunModifier(kind);
    });
    return p;
}

void PlaceAfterSource(TKVRGISImage* Canvas, TKVRShapeList* Source, TKVRShapeList* Layer) {
    if (!Layer) return;
    if (!Canvas) {
        delete Layer;
        return;
    }
    // Done before the insertion, so the canvas receives a layer that already carries its source's
    // projection.
    if (Source) TakeProjectionFrom(*Layer, *Source);
    const auto& lists = Canvas->ShapeLists;
    int at = -1;
    for (int i = 0; i < int(lists.size()); ++i)
        if (lists[std::size_t(i)] == Source) at = i;
    if (at < 0) {
        Canvas->InsertShapeList(-1, Layer);
        return;
    }
    // Skip the source's descendants, which follow it.
    const auto descends = [Source](const TKVRShapeList* l) {
        for (const TKVRShapeList* p = l ? l->Parent() : nullptr; p; p = p->Parent())
            if (p == Source) return true;
        return false;
    };
    // With the lists A, Source, child, grandchild, B, at is 1 and the walk stops at B with last at
    // 3, so the new layer goes in behind the grandchild. A null entry has no parent and ends the
    // walk as well.
    int last = at;
    while (last + 1 < int(lists.size()) && descends(lists[std::size_t(last + 1)])) ++last;
    Canvas->InsertShapeList(last, Layer);
}

void WriteReport(TFormGenericResults* Results, const std::vector<TReportLine>& Lines) {
    if (!Results) return;
    for (const TReportLine& line : Lines) {
        if (line.Text.isEmpty()) Results->AddBlankLine();
        else Results->AddLine(line.Text, line.Colour, line.Bold ? fsBold : 0);
    }
}

TFrameSelectedShapes* CreateHomeRangeShapesFrame(QWidget* dialog) {
    auto* frame = new TFrameSelectedShapes(dialog);
    frame->setObjectName(QStringLiteral("FrameSelectedShapes"));
    frame->KVRLegendList->SetOptions({stPoint});
    return frame;
}

THomeRangeModifierPage AddOutputAndModifierTabs(QTabWidget* Pages, const THomeRangeOutputPage& Output,
                                                TFrameSelectedShapes* Frame) {
    Pages->addTab(Output.Page, QStringLiteral("Output"));
    // No dialog is passed, so ">>" on this page runs the modifier without hiding the dialog first.
    THomeRangeModifierPage modifiers = THomeRangeModifierPage::Create(Frame);
    Pages->addTab(modifiers.Page, QStringLiteral("Modifiers"));
    return modifiers;
}

TFormGenericResults* CreateReportWindow(QWidget* owner) {
    auto* results = new TFormGenericResults(owner);
    QTabWidget* pages = results->FrameResults->PageControl;
    pages->setTabVisible(pages->indexOf(results->FrameResults->TabSheetTables), false);
    pages->setTabVisible(pages->indexOf(results->FrameResults->TabSheetCharts), false);
    return results;
}

QString CheckLevelsText(const QString& Text) {
    QStringList items;
    TextFileFunctions::SplitDelimited(Text, items);
    // Each item is a copy because trimming changes it. Blank items are passed over, so "95, , 50"
    // and an empty text are accepted, while "95%" fails the integer test and "9" or "100" fails
    // the range test.
    for (QString item : items) {
        item = item.trimmed();
        if (item.isEmpty()) continue;
        bool ok = false;
        const int v = item.toInt(&ok);
        if (!ok) return QStringLiteral("The confidence interval must be a comma separated list of integers.");
        if (v < 10 || v > 99) return QStringLiteral("Confidence interval value must be greater than 10 or less than 100.");
    }
    return QString();
}
