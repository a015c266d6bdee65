#pragma once
// "Title Edit": replaces a piece of text in the display name of the legend's
// selected layer, or of every layer of the legend's canvas. Apply may be
// pressed again and again; the form stays open until "&Close".
#include <QDialog>

#include "helplauncher/RynHelp.h"
#include <QPointer>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TKVRLegend;

class TGISTreeViewEditForm : public QDialog {
    Q_OBJECT
public:
    // F1 asks this handler for the page "titleedit.htm".
    TRYNOnHelp RYNOnHelp;
    static QString HelpTopic() { return QStringLiteral("titleedit.htm"); }
    explicit TGISTreeViewEditForm(QWidget* owner = nullptr);

    QLineEdit* CurrentTitleEdit;
    QLineEdit* ReplaceWithEdit;
    QCheckBox* ReplaceAllOccurancesCheckBox;
    QPushButton* ApplyButton;
    QPushButton* CloseButton;

    void SetLegend(TKVRLegend* legend) { m_legend = legend; }
    TKVRLegend* Legend() const { return m_legend.data(); }
    // Replaces the first occurrence (case-sensitive) of the current-title text
    // by the replacement in the selected layer's name, or in every layer's
    // name of the canvas when "Replace All Occurances" is ticked.
    void ApplyButtonClick();
    // The name with the first occurrence of find replaced (unchanged when find
    // is empty or absent).
    static QString ReplaceFirst(const QString& name, const QString& find, const QString& replacement);

private:
    QPointer<TKVRLegend> m_legend;
};

// The shell's "&Edit Title": opens the form modally for the legend with both
// edits preset to the selected layer's name, then frees it.
void EditLegendTitle(TKVRLegend* legend, QWidget* owner = nullptr);
