// Search and printing commands of the help viewer's main window.
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

#include "helpviewer/HelpForms.h"
#include "helpviewer/HelpLinks.h"
#include "helpviewer/HelpText.h"
#include "helpviewer/ui/HelpBrowser.h"
#include "helpviewer/ui/HelpPrinting.h"
#include "helpviewer/ui/RynHelpUnit.h"

namespace {
struct TBusyCursor {
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};
}  // namespace

// ---- search ---------------------------------------------------------------

void TFormHelp::RunSearch() {
    TBusyCursor busy;
    int mode = smAnyWord;
    if (FModeButtons[smAllWords]->isChecked())
        mode = smAllWords;
    else if (FModeButtons[smExactPhrase]->isChecked())
        mode = smExactPhrase;
    QStringList words;
    WordsForMode(FSearchText->text(), mode, words);
    FCaseSensitive = FCaseBox->isChecked();
    std::vector<THelpSearchResult> results;
    if (FArchive.IsOpen()) SearchPages(FArchive, words, results, mode, FCaseSensitive);
    FillSearchResults(results, FResultCount->value());
}

void TFormHelp::SubmitSearchForm(const QMap<QString, QString>& values) {
    TBusyCursor busy;
    const THelpSearchRequest request = SearchRequestFromForm(values);
    if (!request.Error.isEmpty()) {
        ShowMessage(request.Error);
        return;
    }
    // The Search tab shows the results and takes the form's values, so the
    // search can be refined there.
    FSearchText->setText(values.value(QStringLiteral("SearchText")));
    FModeButtons[request.Mode]->setChecked(true);
    FCaseBox->setChecked(request.CaseSensitive);
    FResultCount->setValue(request.Count);
    FLeftTabs->setCurrentIndex(ltSearch);
    FCaseSensitive = request.CaseSensitive;
    std::vector<THelpSearchResult> results;
    if (FArchive.IsOpen()) SearchPages(FArchive, request.Words, results, request.Mode, FCaseSensitive);
    FillSearchResults(results, request.Count);
}

void TFormHelp::FillSearchResults(const std::vector<THelpSearchResult>& results, int count) {
    FResults->clear();
    for (int i = 0; i < count && i < int(results.size()); ++i)
        new QTreeWidgetItem(FResults, QStringList{results[size_t(i)].Title});
}

QStringList TFormHelp::SearchResultTitles() const {
    QStringList titles;
    for (int i = 0; i < FResults->topLevelItemCount(); ++i) titles.append(FResults->topLevelItem(i)->text(0));
    return titles;
}

// ---- printing -------------------------------------------------------------

void TFormHelp::PreviewPage() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!FView->HasActivePage()) {
        ShowMessage(QStringLiteral("No page active.  Left click in a page to activate it for printing."));
        if (isMinimized() || isMaximized()) showNormal();
        return;
    }
    PreviewHelpDocument(this, *FView->document(),
                        THelpPrintHeader{true, FView->documentTitle(), EntryNameOfUrl(FView->source())});
    // The window comes back in its normal state after the preview.
    if (isMinimized() || isMaximized()) showNormal();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFormHelp::PrintPage() {
    if (!FView->HasActivePage()) {
        ShowMessage(QStringLiteral("No page active.  Left click in a page to activate it for printing."));
        return;
    }
    const THelpPrintHeader header{true, FView->documentTitle(), EntryNameOfUrl(FView->source())};
    QPrinter printer(QPrinter::HighResolution);
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        // No printer installed: the page goes to a PDF file.
        const QString base = QFileInfo(header.FileName).completeBaseName();
        const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Print to PDF"),
                                                          (base.isEmpty() ? QStringLiteral("help") : base) + QStringLiteral(".pdf"),
                                                          QStringLiteral("PDF files (*.pdf)"));
        if (file.isEmpty()) return;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        PrintHelpDocument(&printer, *FView->document(), header);
        return;
    }
    printer.setFromTo(1, 1);
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, 9999);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted) return;
    if (printer.printRange() == QPrinter::PageRange)
        PrintHelpDocument(&printer, *FView->document(), header, printer.fromPage(), printer.toPage());
    else
        PrintHelpDocument(&printer, *FView->document(), header);
}

QStringList TFormHelp::CategoryDocument(int node, bool wholeTree) {
    return FContents.BuildCategoryDocument(node, [this](const QString& name) { return ReadFollowing(name); }, wholeTree);
}

QString TFormHelp::CategoryHtml(int node, bool wholeTree) {
    // Controls print as they are drawn on screen.
    return RenderFormControls(ExpandPageIncludes(CategoryDocument(node, wholeTree).join(QStringLiteral("\r\n")))).Html;
}

void TFormHelp::PrintCategory(bool wholeTree) {
    const int node = wholeTree ? (FContents.Count() > 0 ? 0 : -1) : FContents.CategoryNode(SelectedNode());
    if (node < 0) return;
    TBusyCursor busy;
    const QString html = CategoryHtml(node, wholeTree);
    THelpBrowser view;  // hidden; the main view keeps its page
    view.OnResource = [this](int type, const QString& name) {
        return type == QTextDocument::ImageResource ? PictureResource(name) : QVariant();
    };
    view.SetHtmlDocument(html);
    const THelpPrintHeader header{FView->HasActivePage(), FContents.Node(node).Text,
                                  QFileInfo(FArchive.Path()).fileName()};
    QApplication::restoreOverrideCursor();
    PreviewHelpDocument(this, *view.document(), header);
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TFormHelp::PrintAll() {
    if (FContents.Count() == 0) return;
    SelectNode(0);
    PrintCategory(true);
}
