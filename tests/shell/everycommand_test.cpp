// Every command of the main window's table, run from its menu on a window with
// a point, a line and a polygon layer: whatever it opens is closed again, once
// by Escape and once by its Close (or Cancel) button, and the windows that stay
// open beside the main window by closing them. No command may fail, leave a
// message or a window open, and every window must open at a size that shows
// all its buttons and (where it has one) a layer list of several rows, also
// when a far too small size was saved for it. Under the sanitizers a crash or
// a freed window used again ends the run.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/shell/MainFormUnit.h"
#include "controls/ControlSettings.h"
#include "data/ui/DataModuleGlobal.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "display/ui/SelectedShapesFrame.h"
#include "model/ErrorReporter.h"
#include "model/GISShape.h"
#include "model/GISShapeList.h"
#include "settings/ProgramIniFile.h"
#include "support/ShellWindow.h"
#include "model/support/geometry_fixtures.h"

using namespace geofix;

// Takes the web links a command opens, so that no browser starts.
class TLinkRecorder : public QObject {
    Q_OBJECT
public slots:
    void Open(const QUrl& url) { Links << url; }

public:
    QList<QUrl> Links;
};

namespace {

enum class TCloseBy { Escape, Button };

// The rows that are not run, and why.
const std::map<QString, QString> NotRun = {
    {"Exit1Click", "ends the program"},
};

// The rows that fail on purpose: the failure must leave a report.
const std::set<QString> FailOnPurpose = {
    "GenerateErrorReport1Click", // raises "Test Exception"
};

// The rows whose window has no button that only closes it: it is closed by
// its title bar's close button.
const std::set<QString> ClosedByTitleBar = {
    "ActionShapeColorsExecute", // "Colors": Apply, or the title bar
};

// The answers a row's questions get, in order.
const std::map<QString, std::vector<bool>> Answers = {
    {"SimulatedLandscapes1Click", {true}}, // "Are you sure you wish to cancel?"
};

// What a row may report or ask (through the error reporter, so never a box here).
const std::map<QString, QStringList> Expected = {
    {"SimulatedLandscapes1Click", {"You have not completed the wizard.  Are you sure you wish to cancel?"}},
    {"CoordinateTransforms1Click", {"Under redevelopment.  Results may be unpredictable."}},
    {"GenerateErrorReport1Click", {"Test Exception*"}},
    {"QuickTips1Click", {"Quick tips file not found.*"}},
};

QString Plain(QString text) {
    text.remove(QLatin1Char('&'));
    return text.trimmed();
}

// True when w and each of its parents up to `window` lie inside their parent,
// so that all of w can be seen (the contents of a scrolled view excepted).
bool Inside(const QWidget* w, const QWidget* window) {
    for (; w && w != window; w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        if (!parent) return false;
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
            area && area->viewport() == parent)
            return true;
        if (!parent->rect().contains(w->geometry())) return false;
    }
    return w == window;
}

QString Describe(const QWidget* w, const QWidget* window) {
    const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    return QStringLiteral("%1 at %2,%3 %4x%5")
        .arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName())
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height());
}

// What a window shows badly: buttons outside it or over each other, a layer
// list outside it or with room for fewer than three rows.
QStringList ShownBadly(QWidget* window) {
    QStringList problems;
    std::vector<QPushButton*> buttons;
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        if (!b->isVisible() || b->window() != window) continue;
        buttons.push_back(b);
        if (!Inside(b, window))
            problems << QStringLiteral("button \"%1\" cut off: %2").arg(Plain(b->text()), Describe(b, window));
    }
    for (std::size_t i = 0; i < buttons.size(); ++i)
        for (std::size_t k = i + 1; k < buttons.size(); ++k)
            if (buttons[i]->parentWidget() == buttons[k]->parentWidget() &&
                buttons[i]->geometry().intersects(buttons[k]->geometry()))
                problems << QStringLiteral("buttons \"%1\" and \"%2\" overlap")
                                .arg(Plain(buttons[i]->text()), Plain(buttons[k]->text()));
    // A caption with a mnemonic shows its "&" unless the label has a buddy.
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->window() != window || label->buddy()) continue;
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        if (!rich && QString(label->text()).remove(QStringLiteral("&&")).contains(QLatin1Char('&')))
            problems << QStringLiteral("label \"%1\" shows its ampersand").arg(label->text());
    }
    for (TFrameSelectedShapes* frame : window->findChildren<TFrameSelectedShapes*>()) {
        if (!frame->isVisible() || frame->window() != window) continue;
        TKVRLegend* list = frame->KVRLegendList;
        if (!Inside(list, window)) problems << QStringLiteral("layer list cut off: ") + Describe(list, window);
        if (list->viewport()->height() < 3 * list->ItemHeight())
            problems << QStringLiteral("layer list shows fewer than three rows: ") + Describe(list, window);
    }
    return problems;
}

// The button that closes a window without doing anything (a push button, or
// a tool button of the window's tool bar).
QAbstractButton* CloseButton(QWidget* window) {
    for (const char* caption : {"Close", "Cancel", "Exit", "Finished", "OK"})
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->isEnabled() && b->window() == window && Plain(b->text()) == QLatin1String(caption))
                return b;
    return nullptr;
}

QList<QWidget*> ShownWindows() {
    QList<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QMenu*>(w)) shown << w;
    return shown;
}

struct TSweep : TShellEnv {
    std::unique_ptr<TRYNRegIniFile> previousStore;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TDataModuleGlobal> dataModule;
    TLinkRecorder links;
    QStringList topics;
    QStringList fileDialogs; // the file choosers asked (and answered "cancel")

    // What the closer met while a row ran.
    struct TWindowSeen {
        QString Title;
        QString Section;
        QStringList Problems;
    };
    std::vector<TWindowSeen> seen;
    QStringList failures; // windows that did not close as told
    TCloseBy closeBy = TCloseBy::Escape;
    QString m_row; // the row being run
    QPointer<QWidget> waiting; // a modal window seen once: handled on the next tick
    std::map<QWidget*, int> tries;
    QTimer closer;

    TSweep() {
        const QString programStore = dir.filePath(QStringLiteral("program.ini"));
        previousStore = SetProgramIniFile(std::make_unique<TRYNRegIniFile>(programStore));
        MakeWindow();
        closer.setInterval(5);
        QObject::connect(&closer, &QTimer::timeout, [this] { Tick(); });
    }
    ~TSweep() {
        form.reset();
        dataModule.reset();
        SetProgramIniFile(std::move(previousStore));
    }

    void MakeWindow() {
        form.reset();
        dataModule.reset();
        form = std::make_unique<TMainForm>(*store);
        dataModule = std::make_unique<TDataModuleGlobal>();
        form->HelpRequested = [this](const QString& topic) { topics << topic; };
        form->OpenUrl = [this](const QUrl& url, std::function<void(const QString&)>) { links.Open(url); };
        // The system file dialogs are answered "cancel".
        form->ChooseOpenFiles = [this](const QString& caption, const QString&, const QString&, bool) {
            fileDialogs << caption;
            return QStringList();
        };
        form->ChooseSaveFile = [this](const QString& caption, const QString&, const QString&) {
            fileDialogs << caption;
            return QString();
        };
        form->resize(1000, 700);
        form->show();
        EXPECT_TRUE(form->FormShow());
        auto* points = new TKVRShapeList();
        points->Name = QStringLiteral("deer");
        points->ShapeType = stPoint;
        for (int i = 0; i < 12; ++i) AddPoint(*points, i % 4, i / 4);
        auto* lines = new TKVRShapeList();
        lines->Name = QStringLiteral("track");
        lines->ShapeType = stLine;
        AddLine(*lines, {{{0, 0}, {3, 1}, {4, 3}}});
        AddLine(*lines, {{{1, 2}, {2, 0}}});
        auto* polygons = new TKVRShapeList();
        polygons->Name = QStringLiteral("range");
        polygons->ShapeType = stPolygon;
        AddPolygon(*polygons, {Box(0, 0, 2, 2)});
        AddPolygon(*polygons, {Box(2, 0, 4, 3)});
        for (TKVRShapeList* layer : {points, lines, polygons}) {
            layer->RecalcExtent();
            form->CurrentCanvas()->AddShapeList(layer);
            form->AddLayerToWindow(layer);
        }
        SelectPointLayer();
    }

    // The commands that work on the legend's selected layer take the points.
    void SelectPointLayer() {
        TKVRLegend* legend = form->CurrentLegend();
        for (int i = 0; i < legend->ItemCount(); ++i)
            if (legend->GetItem(i) && legend->GetItem(i)->FileName == QLatin1String("deer")) legend->SetItemIndex(i);
    }

    // Back to one canvas with the three layers when a command changed that.
    void Restore() {
        if (form->CurrentCanvas() != form->GISImage1) form->MakeCanvasCurrent(form->GISImage1);
        if (form->CanvasPageCount() != 1 || form->GISImage1->LayerCount() != 3) MakeWindow();
        form->ShowBothViews();
        SelectPointLayer();
    }

    // What a row needs to be enabled, as a user would have it.
    void Prepare(const TCommandRow& row) {
        // The log's commands: a shown log with a selection, an edit to undo and
        // text on the clipboard.
        if (row.MenuPath == QLatin1String("&Edit")) {
            form->DataPageControl->setCurrentWidget(form->LogPage);
            form->OutputLog->clear();
            form->OutputLog->textCursor().insertText(QStringLiteral("Report line"));
            form->OutputLog->selectAll();
            QApplication::clipboard()->setText(QStringLiteral("Pasted line"));
        }
        // The canvas's shape commands: two polygons of the active layer selected,
        // one of them identified, an edit to undo and a zoomed view.
        TKVRGISImage* canvas = form->GISImage1;
        TKVRShapeList* polygons = nullptr;
        for (TKVRShapeList* layer : canvas->ShapeLists)
            if (layer->Name == QLatin1String("range")) polygons = layer;
        if (!polygons) return;
        canvas->SetActiveShapeList(polygons);
        if (polygons->SelectedShapeList().empty()) {
            polygons->SelectShape(0);
            polygons->SelectShape(1);
        }
        canvas->CurrentShape = polygons->ShapeAt(0);
        if (canvas->UndoList().Count() == 0) canvas->UndoList().Push(polygons, polygons->ShapeAt(0));
        if (row.Name == QLatin1String("DefaultViewToolButtonClick")) canvas->ZoomLevel = 1;
        // Lines become polygons.
        if (row.Name == QLatin1String("ActionPromoteShapesToPolygonExecute"))
            for (TKVRShapeList* layer : canvas->ShapeLists)
                if (layer->Name == QLatin1String("track")) {
                    canvas->SetActiveShapeList(layer);
                    layer->SelectShape(0);
                    layer->SelectShape(1);
                }
    }

    void Record(QWidget* w) {
        seen.push_back({w->windowTitle(), FormSectionName(w), ShownBadly(w)});
    }

    void Tick() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        // One tick for the window to settle after showing.
        if (waiting != modal) {
            waiting = modal;
            return;
        }
        waiting = nullptr;
        int& tried = tries[modal];
        if (tried == 0) Record(modal);
        if (++tried > 2) {
            failures << QStringLiteral("\"%1\" did not close").arg(modal->windowTitle());
            if (auto* d = qobject_cast<QDialog*>(modal)) d->QDialog::done(QDialog::Rejected);
            else modal->hide();
            return;
        }
        if (closeBy == TCloseBy::Escape) {
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus && focus->window() == modal ? focus : modal, Qt::Key_Escape);
        } else if (QAbstractButton* button = CloseButton(modal)) {
            QTest::mouseClick(button, Qt::LeftButton);
        } else if (ClosedByTitleBar.count(m_row)) {
            modal->close();
        } else {
            QStringList captions;
            for (QPushButton* b : modal->findChildren<QPushButton*>())
                if (b->isVisible() && b->window() == modal) captions << Plain(b->text());
            failures << QStringLiteral("\"%1\" has no Close or Cancel button (%2)")
                            .arg(modal->windowTitle(), captions.join(QStringLiteral(", ")));
            tried = 3;
        }
    }

    // Opens the row's menu (which sets what its items enable), runs the row and
    // closes what it opened. Answers what went wrong.
    // `start` runs it another way than RunCommand (a pop-up's item).
    QStringList Run(const TCommandRow& row, TCloseBy by, const std::function<bool()>& start = {}) {
        QStringList wrong;
        seen.clear();
        failures.clear();
        tries.clear();
        waiting = nullptr;
        closeBy = by;
        m_row = row.Name;
        recording.Get().Clear();
        if (Answers.count(row.Name))
            for (bool a : Answers.at(row.Name)) recording.Get().Answers.push_back(a);
        Prepare(row);
        form->LastErrorReport.clear();
        const QString top = row.MenuPath.section(QLatin1Char('|'), 0, 0);
        for (QAction* a : form->menuBar()->actions())
            if (a->text() == top && a->menu()) emit a->menu()->aboutToShow();
        const QList<QWidget*> before = ShownWindows();
        closer.start();
        const bool ran = start ? start() : form->RunCommand(row.Name);
        QTest::qWait(20);
        closer.stop();
        const bool failed = !form->LastErrorReport.isEmpty();
        if (FailOnPurpose.count(row.Name)) {
            if (ran || !failed) wrong << QStringLiteral("did not fail with a report");
        } else {
            if (!ran) wrong << QStringLiteral("did not run");
            if (failed) wrong << QStringLiteral("failed: ") + form->LastErrorReport;
        }
        // Windows that stay open beside the main window: closed as a user closes them.
        for (QWidget* w : ShownWindows()) {
            if (before.contains(w)) continue;
            Record(w);
            w->close();
        }
        QCoreApplication::processEvents();
        // Nothing left open: no window, no message box.
        for (QWidget* w : ShownWindows())
            if (!before.contains(w))
                wrong << QStringLiteral("\"%1\" (%2) left open")
                             .arg(w->windowTitle(), QString::fromLatin1(w->metaObject()->className()));
        wrong << failures;
        for (const TWindowSeen& s : seen)
            for (const QString& p : s.Problems) wrong << QStringLiteral("\"%1\": %2").arg(s.Title, p);
        // Messages: only those the row is known to give.
        const QStringList allowed = Expected.count(row.Name) ? Expected.at(row.Name) : QStringList();
        for (const QString& m : recording.Get().Messages + recording.Get().Questions) {
            bool known = false;
            for (const QString& a : allowed)
                known = known || (a.endsWith(QLatin1Char('*')) ? m.startsWith(a.chopped(1)) : m == a);
            if (!known) wrong << QStringLiteral("reported \"%1\"").arg(m);
        }
        Restore();
        return wrong;
    }
};

} // namespace

TEST(EveryCommand, OpensAndClosesCleanlyAtAUsableSize) {
    TSweep sweep;
    std::set<QString> sections;
    int run = 0;
    // A command may leave the window rebuilt: rows are looked up by name each time.
    QStringList names;
    for (const TCommandRow& row : sweep.form->Commands())
        if (row.Available() && !NotRun.count(row.Name)) names << row.Name;
    for (TCloseBy by : {TCloseBy::Escape, TCloseBy::Button}) {
        for (const QString& name : names) {
            const TCommandRow& row = *sweep.form->Command(name);
            const QStringList wrong = sweep.Run(row, by);
            EXPECT_TRUE(wrong.isEmpty()) << row.Name.toStdString()
                                         << (by == TCloseBy::Escape ? " (Escape): " : " (button): ")
                                         << wrong.join(QStringLiteral("; ")).toStdString();
            for (const auto& s : sweep.seen) sections.insert(s.Section);
            ++run;
        }
    }
    EXPECT_GT(run, 100);
    // The commands that end in a file chooser, a help page or a web page reached it.
    for (const char* caption : {"Open Shapes", "Open Workspace", "Save Workspace"})
        EXPECT_TRUE(sweep.fileDialogs.contains(QLatin1String(caption))) << caption;
    EXPECT_TRUE(sweep.topics.contains(QString())) << "Help Contents";
    EXPECT_FALSE(sweep.links.Links.isEmpty()) << "RYN Web Page";
    // A far too small size saved for every window: each opens usable all the same.
    for (const QString& section : sections)
        for (TRYNRegIniFile* store : {&ProgramIniFile(), sweep.store.get()}) {
            store->WriteInteger(section, QStringLiteral("Form Width"), 120);
            store->WriteInteger(section, QStringLiteral("Form Height"), 90);
        }
    for (const QString& name : names) {
        const TCommandRow& row = *sweep.form->Command(name);
        const QStringList wrong = sweep.Run(row, TCloseBy::Escape);
        EXPECT_TRUE(wrong.isEmpty()) << row.Name.toStdString() << " (after a small size was saved): "
                                     << wrong.join(QStringLiteral("; ")).toStdString();
    }
}

// Shape Properties from the Data menu and from the legend's pop-up, closed by
// Escape and by Close: the window has one owner and is freed once.
TEST(EveryCommand, ShapePropertiesClosesFromTheDataMenuAndTheLegendPopup) {
    TSweep sweep;
    const TCommandRow* row = sweep.form->Command(QStringLiteral("ShowDataModifiers1Click"));
    ASSERT_NE(row, nullptr);
    // The legend's item has the legend's own caption.
    QAction* fromLegend = nullptr;
    for (QAction* a : sweep.form->LegendPopupMenu->actions())
        if (a->objectName() == QLatin1String("ShapProperties1Click")) fromLegend = a;
    ASSERT_NE(fromLegend, nullptr);
    EXPECT_EQ(fromLegend->text(), QStringLiteral("&Shap Properties"));
    for (TCloseBy by : {TCloseBy::Escape, TCloseBy::Button})
        for (bool popup : {false, true}) {
            if (popup) emit sweep.form->LegendPopupMenu->aboutToShow();
            const QStringList wrong = sweep.Run(*row, by, popup ? [fromLegend] { fromLegend->trigger(); return true; }
                                                                 : std::function<bool()>());
            EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral("; ")).toStdString();
            ASSERT_EQ(sweep.seen.size(), 1u);
            EXPECT_EQ(sweep.seen[0].Title, QStringLiteral("File Modifiers"));
        }
}

#include "everycommand_test.moc"
