#pragma once

#include <QApplication>
#include <QDialog>
#include <QStringList>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "app/shell/MainFormUnit.h"
#include "data/ui/DataModuleGlobal.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"
#include "support/ShellUserFiles.h"

// The user files of a main window under test, with every message and question
// recorded (and answered by the recorder) instead of shown.
struct TShellEnv : TShellUserFiles {
    TRecordingScope recording;
    TRecordingReporter* reporter = &recording.Get();
};

// A main window shown offscreen on a settings store, with the data module beside
// it unless the test keeps its own; its dialogs go to `answer` (Rejected when
// unset) and its help requests to `topics`.
struct TShownWindow {
    std::unique_ptr<TMainForm> form;
    // Freed before the window, as in the program.
    std::unique_ptr<TDataModuleGlobal> dataModule;
    std::function<int(QDialog&)> answer;
    QStringList topics;

    explicit TShownWindow(TRYNRegIniFile& store, bool withDataModule = true) {
        form = std::make_unique<TMainForm>(store);
        if (withDataModule) dataModule = std::make_unique<TDataModuleGlobal>();
        form->ExecDialog = [this](QDialog& d) { return answer ? answer(d) : int(QDialog::Rejected); };
        form->HelpRequested = [this](const QString& topic) { topics << topic; };
        form->resize(1000, 700);
        form->show();
        EXPECT_TRUE(form->FormShow());
        QApplication::processEvents();
    }
    // A layer taken onto the current canvas as an opened file is.
    TKVRShapeList* AddLayer(TKVRShapeList* layer) {
        form->CurrentCanvas()->AddShapeList(layer);
        form->AddLayerToWindow(layer);
        QApplication::processEvents();
        return layer;
    }
    // Selects the layer's item in the current legend (none when it is not listed).
    void SelectInLegend(TKVRShapeList* layer) {
        TKVRLegend* legend = form->CurrentLegend();
        legend->SetItemIndex(-1);
        for (int i = 0; i < legend->ItemCount(); ++i)
            if (legend->GetItem(i) == layer) legend->SetItemIndex(i);
    }
};

// A shown main window on throw-away user files of its own. The user files are
// made first and outlive the window.
struct TShellEnvHolder {
    TShellEnv env;
};
struct TShellWindow : TShellEnvHolder, TShownWindow {
    TShellWindow() : TShownWindow(*env.store) {}
};
