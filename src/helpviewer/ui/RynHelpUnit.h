// The help viewer's main window "Help System": contents, index and search on
// the left, the page view on the right.
#pragma once

#include <QMainWindow>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "helpviewer/HelpArchive.h"
#include "helpviewer/HelpContents.h"
#include "helpviewer/HelpForms.h"
#include "helpviewer/HelpHistory.h"
#include "helpviewer/HelpLinks.h"
#include "helpviewer/HelpSearch.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QRadioButton;
class QSoundEffect;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class THelpBrowser;
class THelpFindDialog;
class THelpServer;

class TFormHelp : public QMainWindow {
    Q_OBJECT
public:
    enum TLeftTab { ltLegend = 0, ltIndex = 1, ltSearch = 2 };

    // args: the command line without the program path, read when the window
    // is first shown.
    explicit TFormHelp(const QStringList& args = {}, QWidget* parent = nullptr);
    ~TFormHelp() override;

    // Listens for requests of the main program.
    bool StartServer(const QString& name = QString());
    THelpServer* Server() const { return FServer; }

    // Reading archives and showing pages.
    void OpenArchive(const QString& path);  // through the table of moved archives
    void OpenArchiveFile(const QString& path);
    QString LocateArchive(const QString& path);
    void GoToTopic(const QString& name);
    void ShowErrorPage(const QString& message);
    void SyncContentsTree(const QString& name);
    void ProcessCommandLine(const QStringList& args);
    // The archive opened when the viewer is started without arguments: the
    // program's help in the data folder beside bin/ (share/ostrel/ostrel.rhf).
    static QString InstalledArchive();
    // Moves and shrinks the window as needed so that all of it is on its screen.
    void FitOnScreen();
    QString DefaultArchive = InstalledArchive();
    // A request of the main program; true when a topic was shown.
    bool HandleHelpRequest(int code, const QString& topic);

    // Links and search.
    void HandleMainLink(const QString& link);
    void HandleIndexLink(const QString& link);
    void RunSearch();
    void SubmitSearchForm(const QMap<QString, QString>& values);
    // A click on form control index of a view's page.
    void ClickFormControl(THelpBrowser* view, int index);
    void FillSearchResults(const std::vector<THelpSearchResult>& results, int count);
    QStringList SearchResultTitles() const;

    // Printing.
    void PreviewPage();
    void PrintPage();
    void PrintCategory(bool wholeTree = false);
    void PrintAll();
    QStringList CategoryDocument(int node, bool wholeTree);
    // The category document as printed, its include directives expanded.
    QString CategoryHtml(int node, bool wholeTree);

    // Navigation.
    void GoHome();
    void GoBack();
    void GoForward();
    void GoToHistory(int index);
    void ReloadPage();

    THelpArchive& Archive() { return FArchive; }
    const THelpContents& Contents() const { return FContents; }
    const THelpHistory& History() const { return FHistory; }
    THelpBrowser* MainView() const { return FView; }
    THelpBrowser* IndexView() const { return FIndexView; }
    QTreeWidget* ContentsTree() const { return FTree; }
    QToolBar* ToolBar() const { return FToolBar; }
    QAction* CaptionsAction() const { return FCaptionsAction; }
    QTabWidget* LeftTabs() const { return FLeftTabs; }
    QLineEdit* SearchTextEdit() const { return FSearchText; }
    QRadioButton* ModeButton(int mode) const;
    QCheckBox* CaseBox() const { return FCaseBox; }
    QSpinBox* ResultCountEdit() const { return FResultCount; }
    QMenu* HistoryMenu() const { return FHistoryMenu; }
    int SelectedNode() const;
    void SelectNode(int node);
    bool IndexLoaded() const { return FIndexLoaded; }

    // Seams for messages and the desktop's handlers.
    std::function<void(const QString&)> OnMessage;
    std::function<void(const QUrl&)> OnOpenExternal;
    std::function<void(const QString&)> OnPlaySound;
    // Asks for a text field's new text or a list's new choice (an option's
    // text); false leaves the control as it is.
    std::function<bool(const THelpFormControl&, QString&)> OnEditControl;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void CreateLayout();
    void BuildTreeWidget();
    void TabChanged();
    void BringToFront();
    void ShowDocument(const QString& name, bool addToHistory);
    void AfterDocument();
    void UpdateHistory();
    void UpdateCommands();
    QVariant MainResource(int type, const QString& name);
    QVariant IndexResource(int type, const QString& name);
    QVariant PictureResource(const QString& name);
    QString PrepareHtml(const QByteArray& bytes, THelpBrowser* view);
    QString ExpandPageIncludes(const QString& html);
    QByteArray ReadFollowing(const QString& name);
    void ShowMessage(const QString& text);
    bool EditControl(const THelpFormControl& control, QString& value);
    void Find();
    void FindNext();
    void PlaySound(const QString& file);
    void OpenMedia(const QString& file);
    void ShowContextMenu(THelpBrowser* view, const QPoint& pos, const QString& image, const QString& link);
    void OpenInNewWindow(const QString& page);
    QString ResolvedEntry(THelpBrowser* view, const QString& name) const;
    void ShowLinkStatus(THelpBrowser* view, const QUrl& url);

    THelpArchive FArchive;
    THelpContents FContents;
    THelpHistory FHistory;
    QStringList FArgs;
    bool FShown = false;
    bool FIndexLoaded = false;
    bool FCaseSensitive = false;
    bool FShowImages = true;
    bool FNavigating = false;
    THelpServer* FServer = nullptr;

    QToolBar* FToolBar = nullptr;
    QSplitter* FSplitter = nullptr;
    QTabWidget* FLeftTabs = nullptr;
    QTreeWidget* FTree = nullptr;
    THelpBrowser* FView = nullptr;
    THelpBrowser* FIndexView = nullptr;
    QLineEdit* FSearchText = nullptr;
    QCheckBox* FCaseBox = nullptr;
    QRadioButton* FModeButtons[3] = {};
    QSpinBox* FResultCount = nullptr;
    QTreeWidget* FResults = nullptr;
    THelpFindDialog* FFindDialog = nullptr;
    QMenu* FHistoryMenu = nullptr;
    QMenu* FContentsMenu = nullptr;
    std::vector<QAction*> FHistoryItems;
    QSoundEffect* FSound = nullptr;
    std::unique_ptr<QTemporaryDir> FSoundDir;

    QAction* FExitAction = nullptr;
    QAction* FOpenAction = nullptr;
    QAction* FFindAction = nullptr;
    QAction* FPrintButton = nullptr;
    QAction* FHomeAction = nullptr;
    QAction* FBackAction = nullptr;
    QAction* FForwardAction = nullptr;
    QAction* FReloadAction = nullptr;
    QAction* FPreviewAction = nullptr;
    QAction* FPrintAction = nullptr;
    QAction* FCopyAction = nullptr;
    QAction* FSelectAllAction = nullptr;
    QAction* FShowImagesAction = nullptr;
    QAction* FCaptionsAction = nullptr;
    QAction* FPrintTopicAction = nullptr;
    QAction* FPrintCategoryAction = nullptr;
    QAction* FPrintAllAction = nullptr;
};
