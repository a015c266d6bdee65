#pragma once
// The results window of the analyses (report, tables and charts pages), its
// frame, and the small "Report" window.
#include <QDialog>
#include <QFrame>

#include <functional>
#include <memory>
#include <vector>

#include "display/ui/FrameDataGrid.h"
#include "display/ui/TextEditUnit.h"

class QListWidget;
class QToolButton;
class TFrameChart;
class QTabWidget;
class QSplitter;

class TFrameResults : public QFrame {
    Q_OBJECT
public:
    explicit TFrameResults(QWidget* parent = nullptr);
    ~TFrameResults() override;

    QTabWidget* PageControl;
    QWidget *TabSheetResults, *TabSheetTables, *TabSheetCharts;
    TFrameMemo* FrameMemo;
    QListWidget* ListBoxData;
    TFrameKVRData* FrameData;
    QTabWidget* PageControlCharts;
    QToolButton* ButtonHelp; // beside the page tabs; shown while a help callback is set

    void AddHeading(const QString& text) { FrameMemo->AddHeading(text); }
    void AddLine(const QString& text, std::uint32_t colour = 0, int style = 0) { FrameMemo->AddLine(text, colour, style); }
    void AddBlankLine() { FrameMemo->AddBlankLine(); }
    void SetFirstIndent(int n) { FrameMemo->SetFirstIndent(n); }
    void SetTab(int index, int position) { FrameMemo->SetTab(index, position); }
    void ResetTabs() { FrameMemo->ResetTabs(); }
    // A table of text columns from tab-separated lines (the first names the columns), shown in the grid.
    TKVRDataFields* AddTable(const QString& title, const QStringList& lines);
    // Frees every table but the one shown; their titles leave the list.
    void FreeTables();
    void FreeCharts();
    // A chart frame on a new page of the Charts tab.
    TFrameChart* AddChart(const QString& title, const QString& xCaption, const QString& yCaption);
    int TableCount() const { return int(m_tables.size()); }
    int ChartCount() const;
    // The output log the report's "Copy to Output &Log" writes to.
    void SetOutputLog(QTextEdit* log) { FrameMemo->OutputLog = log; }
    void CopyToOutputLogClick();
    void ListBoxDataClick(int row);
    // What the Help button does: the owning analysis shows its help topic. An
    // empty callback hides the button.
    void SetHelpCallback(std::function<void()> help);

private:
    std::function<void()> m_help;
    std::vector<std::unique_ptr<TKVRDataFields>> m_tables; // one per title of ListBoxData, same order
};

class TFormGenericResults : public QDialog {
    Q_OBJECT
public:
    explicit TFormGenericResults(QWidget* parent = nullptr);
    ~TFormGenericResults() override;
    TFrameResults* FrameResults;
    QPushButton *ButtonClearAll, *ButtonClose;

    QTextEdit* GetRichEdit() const { return FrameResults->FrameMemo->RichEdit(); }
    QTextEdit* GetReportEdit() const { return GetRichEdit(); }
    void AddHeading(const QString& text) { FrameResults->AddHeading(text); }
    void AddLine(const QString& text, std::uint32_t colour = 0, int style = 0) { FrameResults->AddLine(text, colour, style); }
    void SetFirstIndent(int n) { FrameResults->SetFirstIndent(n); }
    void SetTab(int index, int position) { FrameResults->SetTab(index, position); }
    void AddBlankLine() { FrameResults->AddBlankLine(); }
    void ResetTabs() { FrameResults->ResetTabs(); }
    TKVRDataFields* AddTable(const QString& title, const QStringList& lines) { return FrameResults->AddTable(title, lines); }
    void FreeCharts() { FrameResults->FreeCharts(); }
    void FreeTables() { FrameResults->FreeTables(); }
    TFrameChart* AddChart(const QString& t, const QString& x, const QString& y) { return FrameResults->AddChart(t, x, y); }
    int TextWidth(const QString& text) const;
    // Shows the Charts and Tables tabs only when they have content.
    void UpdateTabs();
    // Writes the shown table: ".dbf" as a dBase table, otherwise tab-separated text.
    bool SaveTable(const QString& fileName);

protected:
    void showEvent(QShowEvent* event) override;
};

class TFormRichReport : public QDialog {
    Q_OBJECT
public:
    explicit TFormRichReport(QWidget* parent = nullptr);
    TFrameMemo* FrameMemo;
    void AddLine(const QString& text, std::uint32_t colour = 0, int style = 0) { FrameMemo->AddLine(text, colour, style); }
    void AddBlankLine() { FrameMemo->AddBlankLine(); }
    void SetFirstIndent(int n) { FrameMemo->SetFirstIndent(n); }
    void SetTab(int index, int position) { FrameMemo->SetTab(index, position); }
    void ResetTabs() { FrameMemo->ResetTabs(); }
};
