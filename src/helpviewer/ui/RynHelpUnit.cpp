#include "helpviewer/ui/RynHelpUnit.h"

#include <algorithm>

#include <QApplication>
#include <QGuiApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSoundEffect>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "helpviewer/HelpForms.h"
#include "helpviewer/HelpProtocol.h"
#include "helpviewer/HelpSettings.h"
#include "helpviewer/HelpText.h"
#include "helpviewer/ui/HelpBrowser.h"
#include "helpviewer/ui/HelpDialogs.h"

using namespace helptext;

namespace {
const QString kIndexPage = QStringLiteral("rynindex");

// Shows the hourglass cursor for the life of the object.
struct TBusyCursor {
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};

QString EntryWithoutAnchor(const QString& name) {
    const qsizetype hash = name.indexOf(u'#');
    return hash < 0 ? name : name.left(hash);
}
}  // namespace

TFormHelp::TFormHelp(const QStringList& args, QWidget* parent) : QMainWindow(parent), FArgs(args) {
    setObjectName(QStringLiteral("TFormHelp"));
    setWindowTitle(QStringLiteral("Help System"));
    setMinimumWidth(450);
    OnMessage = [this](const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, windowTitle(), text, QMessageBox::Ok, this);
        box.exec();
    };
    OnOpenExternal = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    OnPlaySound = [this](const QString& file) { PlaySound(file); };
    OnEditControl = [this](const THelpFormControl& control, QString& value) { return EditControl(control, value); };

    CreateActions();
    CreateLayout();

    const THelpPlacement placement = ReadPlacement();
    resize(std::max(450, placement.Width), placement.Height);
    if (placement.WindowsState == 0 && placement.Left >= 0 && placement.Top >= 0) move(placement.Left, placement.Top);
    FitOnScreen();
    FSplitter->setSizes({placement.LegendWidth, std::max(1, width() - placement.LegendWidth)});
    if (placement.WindowsState == 2)
        setWindowState(Qt::WindowMaximized);
    else if (placement.WindowsState == 1)
        setWindowState(Qt::WindowMinimized);
    UpdateHistory();
    UpdateCommands();
}

TFormHelp::~TFormHelp() {
    THelpPlacement placement;
    placement.WindowsState = isMinimized() ? 1 : isMaximized() ? 2 : 0;
    const QRect bounds = normalGeometry().isValid() ? normalGeometry() : geometry();
    placement.Left = bounds.left();
    placement.Top = bounds.top();
    placement.Width = bounds.width();
    placement.Height = bounds.height();
    placement.LegendWidth = FSplitter->sizes().value(0, 211);
    WritePlacement(placement);
}

bool TFormHelp::StartServer(const QString& name) {
    if (!FServer) {
        FServer = new THelpServer(this);
        FServer->OnRequest = [this](int code, quint64, const QString& topic) { return HandleHelpRequest(code, topic); };
    }
    return name.isEmpty() ? FServer->Listen() : FServer->Listen(name);
}

void TFormHelp::CreateActions() {
    QStyle* s = style();
    auto make = [this](const QString& text, const QIcon& icon, const QString& hint, auto slot) {
        auto* action = new QAction(icon, text, this);
        action->setToolTip(hint);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    FExitAction = make(QStringLiteral("E&xit"), s->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Close"), [this] { close(); });
    FOpenAction = make(QStringLiteral("Ope&n"), s->standardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("Open"), [this] {
        QString start = QCoreApplication::applicationDirPath();
        if (FView->HasActivePage() && FArchive.IsOpen()) start = QFileInfo(FArchive.Path()).absolutePath();
        QFileDialog dialog(this, QStringLiteral("Open"), start,
                           QStringLiteral("RYN Help Files (*.rhf);;all files (*)"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("rhf"));
        dialog.selectFile(QStringLiteral("help.rhf"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        const QString path = dialog.selectedFiles().first();
        statusBar()->showMessage(path);
        OpenArchive(path);
    });
    FOpenAction->setShortcut(Qt::Key_F3);
    FFindAction = make(QStringLiteral("Fin&d"), s->standardIcon(QStyle::SP_FileDialogContentsView), QStringLiteral("Find On Page"), [this] { Find(); });
    FPrintButton = make(QStringLiteral("&Print"), s->standardIcon(QStyle::SP_FileIcon), QStringLiteral("Print"), [this] { PreviewPage(); });
    FHomeAction = make(QStringLiteral("&Home"), s->standardIcon(QStyle::SP_DirHomeIcon), QStringLiteral("Home"), [this] { GoHome(); });
    FBackAction = make(QStringLiteral("&Back"), s->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Back"), [this] { GoBack(); });
    FForwardAction = make(QStringLiteral("&Forward"), s->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("Forward"), [this] { GoForward(); });
    FReloadAction = make(QStringLiteral("&Reload"), s->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Reload"), [this] { ReloadPage(); });
    FPreviewAction = make(QStringLiteral("Print Pre&view"), QIcon(), QString(), [this] { PreviewPage(); });
    FPrintAction = make(QStringLiteral("&Print..."), QIcon(), QString(), [this] { PrintPage(); });
    FCopyAction = make(QStringLiteral("&Copy"), QIcon(), QString(), [this] { FView->copy(); });
    FCopyAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    FSelectAllAction = make(QStringLiteral("&Select All"), QIcon(), QString(), [this] { FView->selectAll(); });
    FShowImagesAction = make(QStringLiteral("&Show images"), QIcon(), QString(), [this] {
        FShowImages = FShowImagesAction->isChecked();
        if (FView->HasActivePage()) FView->reload();
    });
    FShowImagesAction->setCheckable(true);
    FShowImagesAction->setChecked(true);
    // Without captions the buttons are as large as their pictures and show
    // their hints; with captions they show none (see eventFilter).
    FCaptionsAction = make(QStringLiteral("Button Captions"), QIcon(), QString(), [this] {
        FToolBar->setToolButtonStyle(FCaptionsAction->isChecked() ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    });
    FCaptionsAction->setCheckable(true);
    FCaptionsAction->setChecked(true);
    FPrintTopicAction = make(QStringLiteral("&Print Topic"), QIcon(), QString(), [this] { PreviewPage(); });
    FPrintCategoryAction = make(QStringLiteral("Print &Category"), QIcon(), QString(), [this] { PrintCategory(); });
    FPrintAllAction = make(QStringLiteral("Print &All"), QIcon(), QString(), [this] { PrintAll(); });
}

void TFormHelp::CreateLayout() {
    // Toolbar.
    FToolBar = addToolBar(QStringLiteral("Tools"));
    FToolBar->setObjectName(QStringLiteral("ToolBar"));
    FToolBar->setMovable(false);
    FToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    FToolBar->addAction(FExitAction);
    FToolBar->addAction(FOpenAction);
    FToolBar->addSeparator();
    FToolBar->addAction(FFindAction);
    FContentsMenu = new QMenu(this);
    FContentsMenu->addAction(FPrintTopicAction);
    FContentsMenu->addAction(FPrintCategoryAction);
    FContentsMenu->addAction(FPrintAllAction);
    connect(FContentsMenu, &QMenu::aboutToShow, this, [this] {
        const int node = SelectedNode();
        FPrintTopicAction->setEnabled(node >= 0 && FContents.Node(node).Page != u"-");
        FPrintCategoryAction->setEnabled(node >= 0);
        FPrintAllAction->setEnabled(FContents.Count() > 0);
    });
    FPrintButton->setMenu(FContentsMenu);
    FToolBar->addAction(FPrintButton);
    if (auto* button = qobject_cast<QToolButton*>(FToolBar->widgetForAction(FPrintButton)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
    FToolBar->addSeparator();
    for (QAction* a : {FHomeAction, FBackAction, FForwardAction, FReloadAction}) FToolBar->addAction(a);
    for (QAction* a : FToolBar->actions())
        if (QWidget* button = FToolBar->widgetForAction(a)) button->installEventFilter(this);

    // Menus.
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    auto* open = file->addAction(QStringLiteral("&Open"), FOpenAction, &QAction::trigger);
    open->setShortcut(Qt::Key_F3);
    FOpenAction->setShortcut(QKeySequence());
    file->addAction(FPreviewAction);
    file->addAction(FPrintAction);
    file->addSeparator();
    file->addAction(QStringLiteral("&Exit"), this, &QWidget::close);
    connect(file, &QMenu::aboutToShow, this, [this, open] {
        FPrintAction->setEnabled(FView->HasActivePage());
        FPreviewAction->setEnabled(FPrintAction->isEnabled());
        open->setEnabled(FOpenAction->isEnabled());
    });
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    auto* find = edit->addAction(QStringLiteral("&Find"), this, [this] { Find(); });
    find->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
    edit->addAction(FCopyAction);
    edit->addAction(FSelectAllAction);
    connect(edit, &QMenu::aboutToShow, this, [this, find] {
        FCopyAction->setEnabled(FView->textCursor().hasSelection());
        FSelectAllAction->setEnabled(FView->HasActivePage());
        find->setEnabled(FView->HasActivePage());
    });
    QMenu* options = menuBar()->addMenu(QStringLiteral("&Options"));
    options->addAction(FShowImagesAction);
    options->addAction(FCaptionsAction);
    FHistoryMenu = menuBar()->addMenu(QStringLiteral("&History"));
    for (int i = 0; i < THelpHistory::MaxEntries; ++i) {
        QAction* item = FHistoryMenu->addAction(QStringLiteral("XX"), this, [this, i] { GoToHistory(i); });
        item->setCheckable(true);
        FHistoryItems.push_back(item);
    }
    menuBar()->addAction(QStringLiteral("&About"), this, [this] {
        TAboutBox about(this);
        about.exec();
    });

    // Left pane.
    FSplitter = new QSplitter(Qt::Horizontal, this);
    FLeftTabs = new QTabWidget(FSplitter);
    FTree = new QTreeWidget(FLeftTabs);
    FTree->setHeaderHidden(true);
    FTree->setRootIsDecorated(false);
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTree->setMouseTracking(true);
    FTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { FContentsMenu->popup(FTree->viewport()->mapToGlobal(pos)); });
    connect(FTree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item, int) {
        const int node = item->data(0, Qt::UserRole).toInt();
        if (FContents.Node(node).Page != u"-") GoToTopic(FContents.Node(node).Page);
    });
    connect(FTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const int node = item->data(0, Qt::UserRole).toInt();
        if (FContents.Node(node).Page != u"-") {
            // A page with pages below it opens its branch too.
            if (item->childCount() > 0) item->setExpanded(true);
            GoToTopic(FContents.Node(node).Page);
        } else {
            item->setExpanded(!item->isExpanded());
        }
    });
    auto pictures = [this](QTreeWidgetItem* item) {
        item->setIcon(0, style()->standardIcon(item->isExpanded() ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon));
    };
    connect(FTree, &QTreeWidget::itemExpanded, this, pictures);
    connect(FTree, &QTreeWidget::itemCollapsed, this, pictures);
    FLeftTabs->addTab(FTree, QStringLiteral("Legend"));

    FIndexView = new THelpBrowser(FLeftTabs);
    FIndexView->setFont(QFont(QStringLiteral("Times New Roman")));
    FIndexView->document()->setDefaultStyleSheet(QStringLiteral("a { color: black; text-decoration: none; }"));
    FIndexView->OnResource = [this](int type, const QString& name) { return IndexResource(type, name); };
    connect(FIndexView, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { HandleIndexLink(url.toString()); });
    FLeftTabs->addTab(FIndexView, QStringLiteral("Index"));

    auto* search = new QWidget(FLeftTabs);
    auto* grid = new QGridLayout(search);
    grid->addWidget(new QLabel(QStringLiteral("Search Text:"), search), 0, 0, 1, 2);
    FSearchText = new QLineEdit(search);
    grid->addWidget(FSearchText, 1, 0, 1, 2);
    FCaseBox = new QCheckBox(QStringLiteral("Case Sensitive"), search);
    grid->addWidget(FCaseBox, 2, 0, 1, 2);
    const char16_t* modes[] = {u"Any Word", u"All Words", u"Exact Phrase"};
    for (int i = 0; i < 3; ++i) {
        FModeButtons[i] = new QRadioButton(QString::fromUtf16(modes[i]), search);
        grid->addWidget(FModeButtons[i], 3 + i, 0, 1, 2);
    }
    FModeButtons[smAnyWord]->setChecked(true);
    grid->addWidget(new QLabel(QStringLiteral("Result Count:"), search), 6, 0);
    FResultCount = new QSpinBox(search);
    FResultCount->setRange(1, 1000);
    FResultCount->setValue(10);
    grid->addWidget(FResultCount, 6, 1);
    auto* searchButton = new QPushButton(QStringLiteral("Search"), search);
    grid->addWidget(searchButton, 7, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Search Results:"), search), 8, 0, 1, 2);
    FResults = new QTreeWidget(search);
    FResults->setHeaderHidden(true);
    FResults->setRootIsDecorated(false);
    grid->addWidget(FResults, 9, 0, 1, 2);
    grid->setRowStretch(9, 1);
    connect(searchButton, &QPushButton::clicked, this, &TFormHelp::RunSearch);
    connect(FSearchText, &QLineEdit::returnPressed, this, &TFormHelp::RunSearch);
    connect(FResults, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { GoToTopic(FArchive.Contents().FileOfTitle(item->text(0))); });
    FLeftTabs->addTab(search, QStringLiteral("Search"));
    connect(FLeftTabs, &QTabWidget::currentChanged, this, &TFormHelp::TabChanged);

    // Page view.
    FView = new THelpBrowser(FSplitter);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    FView->setFont(font);
    FView->document()->setDefaultStyleSheet(QStringLiteral("pre, code, tt { font-family: 'Courier New'; }"));
    FView->OnResource = [this](int type, const QString& name) { return MainResource(type, name); };
    FView->HoverColor = QColor(Qt::red);
    connect(FView, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { HandleMainLink(url.toString()); });
    for (THelpBrowser* view : {FView, FIndexView}) {
        connect(view, &QTextBrowser::highlighted, this, [this, view](const QUrl& url) { ShowLinkStatus(view, url); });
        connect(view, &THelpBrowser::ContextRequested, this,
                [this, view](const QPoint& pos, const QString& image, const QString& link) {
                    ShowContextMenu(view, pos, image, link);
                });
    }
    FSplitter->addWidget(FLeftTabs);
    FSplitter->addWidget(FView);
    FSplitter->setStretchFactor(1, 1);
    setCentralWidget(FSplitter);
    statusBar()->showMessage(QString());
}

bool TFormHelp::eventFilter(QObject* watched, QEvent* event) {
    // Toolbar hints only while the buttons show no captions.
    if (event->type() == QEvent::ToolTip && FCaptionsAction->isChecked()) return true;
    return QMainWindow::eventFilter(watched, event);
}

void TFormHelp::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (FShown) return;
    FShown = true;
    // The frame is known now: keep it, title bar included, on the screen.
    if (windowState() == Qt::WindowNoState) FitOnScreen();
    ProcessCommandLine(FArgs);
}

QString TFormHelp::InstalledArchive() {
    const QString bin = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir::cleanPath(QDir(bin).absoluteFilePath(QStringLiteral("../share/ostrel/ostrel.rhf")));
}

void TFormHelp::FitOnScreen() {
    // A stored placement from another screen layout, or a size larger than this
    // screen, must not leave part of the window where it cannot be reached.
    QScreen* screen = QGuiApplication::screenAt(geometry().center());
    if (!screen) screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry();
    const int extraW = frame.width() - width(), extraH = frame.height() - height();
    const int w = std::max(std::min(width(), area.width() - extraW), std::min(450, area.width()));
    const int h = std::max(1, std::min(height(), area.height() - extraH));
    if (w != width() || h != height()) resize(w, h);
    const int fw = w + extraW, fh = h + extraH;
    const int left = std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - fw));
    const int top = std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - fh));
    if (left != frame.left() || top != frame.top()) move(left, top);
}

void TFormHelp::ProcessCommandLine(const QStringList& args) {
    if (args.isEmpty()) {
        // Started on its own: the installed help, when there is one.
        if (!DefaultArchive.isEmpty() && QFileInfo(DefaultArchive).isFile()) OpenArchiveFile(DefaultArchive);
        return;
    }
    const QString path = ArchivePathArgument(args.value(0));
    if (!path.isEmpty() && QFileInfo(path).isFile()) OpenArchiveFile(path);
    if (args.size() > 1) GoToTopic(args.at(1));
}

bool TFormHelp::HandleHelpRequest(int code, const QString& topic) {
    if (!topic.isEmpty()) {
        GoToTopic(topic);
        FLeftTabs->setCurrentIndex(ltLegend);
        BringToFront();
        return true;
    }
    if (code == 1) {
        FLeftTabs->setCurrentIndex(ltIndex);
        TabChanged();
        BringToFront();
    } else if (code == 2) {
        FLeftTabs->setCurrentIndex(ltSearch);
        BringToFront();
    }
    return false;
}

void TFormHelp::BringToFront() {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

// ---- archives -------------------------------------------------------------

QString TFormHelp::LocateArchive(const QString& path) {
    if (QFileInfo(path).isFile()) return path;
    const QString name = QFileInfo(path).fileName();
    const QString moved = MovedArchive(name);
    if (!moved.isEmpty() && QFileInfo(moved).isFile()) return moved;
    const auto answer = QMessageBox::question(
        this, windowTitle(),
        QStringLiteral("File can not be found: ") + path + QStringLiteral("\n\nDo you wish to locate this file yourself?"),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) return {};
    QFileDialog dialog(this, QStringLiteral("Open"), QFileInfo(path).absolutePath(),
                       QStringLiteral("RYN Help Files (*.rhf);;all files (*)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.selectFile(path);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QString chosen = dialog.selectedFiles().first();
    StoreMovedArchive(name, chosen);
    return chosen;
}

void TFormHelp::OpenArchive(const QString& path) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    FArchive.Close();
    const QString located = LocateArchive(path);
    if (located.isEmpty()) return;
    OpenArchiveFile(located);
}

void TFormHelp::OpenArchiveFile(const QString& path) {
    TBusyCursor busy;
    FArchive.Close();
    FContents.Clear();
    FTree->clear();
    FIndexView->clear();
    FIndexLoaded = false;
    if (!FArchive.OpenArchive(path)) {
        ShowErrorPage(QStringLiteral("Help error with: ") + path);
        return;
    }
    const bool built = FContents.BuildContentsTree(FArchive.Contents());
    BuildTreeWidget();
    if (!built) {
        ShowErrorPage(QStringLiteral("Help error with: ") + path);
        return;
    }
    FHistory.Clear();
    GoToTopic(FArchive.HomePage());
    FFindAction->setEnabled(true);
    FHomeAction->setEnabled(true);
    TabChanged();
}

void TFormHelp::BuildTreeWidget() {
    FTree->clear();
    std::vector<QTreeWidgetItem*> items;
    items.reserve(size_t(FContents.Count()));
    for (int i = 0; i < FContents.Count(); ++i) {
        const THelpNode& node = FContents.Node(i);
        QTreeWidgetItem* item = node.Parent < 0 ? new QTreeWidgetItem(FTree) : new QTreeWidgetItem(items[size_t(node.Parent)]);
        item->setText(0, node.Text);
        item->setData(0, Qt::UserRole, i);
        item->setIcon(0, style()->standardIcon(node.Children.empty() ? QStyle::SP_FileIcon : QStyle::SP_DirClosedIcon));
        items.push_back(item);
    }
}

int TFormHelp::SelectedNode() const {
    const QTreeWidgetItem* item = FTree->currentItem();
    return item && item->isSelected() ? item->data(0, Qt::UserRole).toInt() : -1;
}

void TFormHelp::SelectNode(int node) {
    QTreeWidgetItemIterator it(FTree);
    for (; *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toInt() != node) continue;
        FTree->setCurrentItem(*it);
        (*it)->setSelected(true);
        FTree->scrollToItem(*it);
        return;
    }
}

void TFormHelp::SyncContentsTree(const QString& name) {
    const QString title = FArchive.Contents().TitleOfFile(EntryWithoutAnchor(name));
    if (title == u"-") return;
    const int selected = SelectedNode();
    if (selected >= 0 && FContents.Node(selected).Text == title) return;
    const int node = FContents.FindText(title);
    if (node >= 0) SelectNode(node);
}

void TFormHelp::TabChanged() {
    if (FLeftTabs->currentIndex() != ltIndex || FIndexLoaded || !FArchive.IsOpen()) return;
    if (!FArchive.Contents().HasFile(kIndexPage)) return;  // tried again at the next showing
    FIndexView->setSource(THelpBrowser::EntryUrl(kIndexPage));
    FIndexLoaded = true;
}

void TFormHelp::ShowErrorPage(const QString& message) {
    FArchive.BuildErrorPage(message);
    ShowDocument(QStringLiteral("Error.htm"), true);
    BringToFront();
}

// ---- documents and pictures ----------------------------------------------

void TFormHelp::GoToTopic(const QString& name) {
    ShowDocument(name, true);
    BringToFront();
}

void TFormHelp::ShowDocument(const QString& name, bool addToHistory) {
    TBusyCursor busy;
    for (QAction* a : {FForwardAction, FBackAction, FReloadAction, FPrintAction, FPreviewAction, FFindAction,
                       FSelectAllAction, FOpenAction})
        a->setEnabled(false);
    const QUrl url = THelpBrowser::EntryUrl(name);
    if (FView->source() == url)
        FView->reload();
    else
        FView->setSource(url);
    if (addToHistory) FHistory.Add(name, FView->documentTitle().isEmpty() ? name : FView->documentTitle());
    AfterDocument();
}

void TFormHelp::AfterDocument() {
    UpdateHistory();
    UpdateCommands();
}

void TFormHelp::UpdateCommands() {
    FBackAction->setEnabled(FHistory.CanBack());
    FForwardAction->setEnabled(FHistory.CanForward());
    const bool active = FView->HasActivePage();
    FReloadAction->setEnabled(active);
    FPrintAction->setEnabled(active);
    FPreviewAction->setEnabled(active);
    FFindAction->setEnabled(active);
    FSelectAllAction->setEnabled(active);
    FOpenAction->setEnabled(true);
    FHomeAction->setEnabled(FArchive.IsOpen());
}

void TFormHelp::UpdateHistory() {
    FHistoryMenu->menuAction()->setVisible(FHistory.Count() > 0);
    for (int i = 0; i < THelpHistory::MaxEntries; ++i) {
        QAction* item = FHistoryItems[size_t(i)];
        item->setVisible(i < FHistory.Count());
        if (i >= FHistory.Count()) continue;
        item->setText(FHistory.Entry(i).Title);
        item->setChecked(i == FHistory.Current());
    }
}

QByteArray TFormHelp::ReadFollowing(const QString& name) {
    bool failed = false;
    QByteArray bytes = FArchive.ReadEntry(name, &failed);
    if (!failed) SyncContentsTree(name);
    return bytes;
}

QString TFormHelp::ExpandPageIncludes(const QString& html) {
    // Includes read entries of this archive only, never files on disk.
    return ExpandIncludes(html, [this](const QString& file) {
        return FArchive.IsOpen() && FArchive.Contents().HasFile(file) ? FromAnsi(FArchive.ReadEntry(file)) : QString();
    });
}

QString TFormHelp::PrepareHtml(const QByteArray& bytes, THelpBrowser* view) {
    THelpPageForms page = RenderFormControls(ExpandPageIncludes(FromAnsi(bytes)));
    view->LinkTargets = ExtractLinkTargets(page.Html);
    view->FormControls = std::move(page.Controls);
    ++view->FormGeneration;
    return page.Html;
}

QVariant TFormHelp::PictureResource(const QString& name) {
    if (!FArchive.IsOpen()) return {};
    QString entry = name;
    if (!FArchive.Contents().HasFile(entry)) entry = name.mid(name.lastIndexOf(u'/') + 1);
    if (!FArchive.Contents().HasFile(entry)) return {};
    QImage image;
    image.loadFromData(FArchive.ReadEntry(entry));
    return image.isNull() ? QVariant() : QVariant(image);
}

QVariant TFormHelp::MainResource(int type, const QString& name) {
    if (type == QTextDocument::HtmlResource || type == QTextDocument::MarkdownResource) {
        if (!FArchive.IsOpen()) return PrepareHtml(FArchive.FetchEntry(name), FView);
        return PrepareHtml(ReadFollowing(name), FView);
    }
    if (type == QTextDocument::ImageResource) return FShowImages ? PictureResource(name) : QVariant();
    if (type == QTextDocument::StyleSheetResource && FArchive.IsOpen() && FArchive.Contents().HasFile(name))
        return FromAnsi(FArchive.ReadEntry(name));
    return {};
}

QVariant TFormHelp::IndexResource(int type, const QString& name) {
    if (type == QTextDocument::ImageResource) return PictureResource(name);
    if (type != QTextDocument::HtmlResource || !FArchive.IsOpen()) return {};
    const QString entry = name.compare(kIndexPage, Qt::CaseInsensitive) == 0 ? name : FArchive.Contents().FileOfTitle(name);
    return PrepareHtml(FArchive.ReadEntry(entry), FIndexView);
}

// ---- navigation -----------------------------------------------------------

void TFormHelp::GoHome() {
    if (FArchive.IsOpen()) GoToTopic(FArchive.HomePage());
}

void TFormHelp::GoToHistory(int index) {
    if (!FHistory.GoTo(index)) return;
    ShowDocument(FHistory.Entry(index).Name, false);
}

void TFormHelp::GoBack() { GoToHistory(FHistory.Current() - 1); }
void TFormHelp::GoForward() { GoToHistory(FHistory.Current() + 1); }

void TFormHelp::ReloadPage() {
    FReloadAction->setEnabled(false);
    if (FView->HasActivePage()) FView->reload();
    FReloadAction->setEnabled(FView->HasActivePage());
    FView->setFocus();
}

// ---- links ----------------------------------------------------------------

void TFormHelp::ShowMessage(const QString& text) {
    if (OnMessage) OnMessage(text);
}

void TFormHelp::HandleMainLink(const QString& link) {
    if (const int control = FormControlIndex(link); control >= 0) {
        ClickFormControl(FView, control);
        return;
    }
    const THelpLink target = ClassifyLink(link);
    switch (target.Kind) {
    case lkPage: {
        QString file = target.File;
        if (file.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) file = EntryNameOfUrl(QUrl(file));
        ShowDocument(file, true);
        return;
    }
    case lkSound:
        if (OnPlaySound) OnPlaySound(target.File);
        return;
    case lkProgram:
        ShowMessage(QStringLiteral("This page links to the program \"%1\". Help pages do not start programs.").arg(target.File));
        return;
    case lkMedia:
        OpenMedia(target.File);
        return;
    case lkShell:
        if (OnOpenExternal) OnOpenExternal(QUrl(link));
        return;
    case lkView:
        break;
    }
    const QUrl url(link);
    if (link.startsWith(u'#')) {
        FView->scrollToAnchor(link.mid(1));
    } else if (url.scheme().isEmpty() || url.scheme().compare(u"file", Qt::CaseInsensitive) == 0) {
        ShowDocument(EntryNameOfUrl(url) + (url.hasFragment() ? u'#' + url.fragment() : QString()), true);
    } else {
        statusBar()->showMessage(QStringLiteral("This link is not handled: ") + link);
    }
}

void TFormHelp::HandleIndexLink(const QString& link) {
    if (const int control = FormControlIndex(link); control >= 0) {
        ClickFormControl(FIndexView, control);
        return;
    }
    const QString target = FIndexView->LinkTargets.value(link);
    if (target.compare(u"mainframe", Qt::CaseInsensitive) == 0) {
        FIndexView->setSource(THelpBrowser::EntryUrl(link));
        return;
    }
    GoToTopic(FArchive.Contents().FileOfTitle(link));
}

void TFormHelp::ShowLinkStatus(THelpBrowser* view, const QUrl& url) {
    if (url.isEmpty()) {
        statusBar()->clearMessage();
        return;
    }
    const QString link = url.toString();
    if (FormControlIndex(link) >= 0) {  // a form control, not a link
        statusBar()->clearMessage();
        return;
    }
    const QString target = view->LinkTargets.value(link);
    statusBar()->showMessage(target.isEmpty() ? QStringLiteral("URL: ") + link
                                              : QStringLiteral("Target: ") + target + QStringLiteral("  URL: ") + link);
}

void TFormHelp::PlaySound(const QString& file) {
    QString path;
    const QString entry = EntryNameOfUrl(QUrl(file));
    if (FArchive.IsOpen() && FArchive.Contents().HasFile(entry)) {
        if (!FSoundDir) FSoundDir = std::make_unique<QTemporaryDir>();
        path = FSoundDir->filePath(QStringLiteral("sound.wav"));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(FArchive.ReadEntry(entry)) < 0) return;
    } else if (FArchive.IsOpen()) {
        path = QFileInfo(QFileInfo(FArchive.Path()).absoluteDir(), entry).absoluteFilePath();
    }
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        statusBar()->showMessage(QStringLiteral("Sound not found: ") + file);
        return;
    }
    if (!FSound) FSound = new QSoundEffect(this);
    FSound->stop();
    FSound->setSource(QUrl::fromLocalFile(path));
    FSound->play();
}

void TFormHelp::OpenMedia(const QString& file) {
    const QString entry = EntryNameOfUrl(QUrl(file));
    const QString base = FArchive.IsOpen() ? QFileInfo(FArchive.Path()).absolutePath() : QDir::currentPath();
    const QFileInfo info(QDir(base), entry);
    if (!info.isFile()) {
        statusBar()->showMessage(QStringLiteral("File not found: ") + file);
        return;
    }
    if (OnOpenExternal) OnOpenExternal(QUrl::fromLocalFile(info.absoluteFilePath()));
}

QString TFormHelp::ResolvedEntry(THelpBrowser* view, const QString& name) const {
    return EntryNameOfUrl(view->source().resolved(QUrl(name)));
}

void TFormHelp::ShowContextMenu(THelpBrowser* view, const QPoint& pos, const QString& image, const QString& link) {
    QImage picture;
    if (!image.isEmpty()) {
        const QVariant data = PictureResource(ResolvedEntry(view, image));
        if (data.canConvert<QImage>()) picture = data.value<QImage>();
    }
    QString page;
    if (!link.isEmpty()) {
        const THelpLink target = ClassifyLink(link);
        if (target.Kind == lkPage) page = EntryNameOfUrl(QUrl(target.File)) + (target.File.contains(u'#') ? target.File.mid(target.File.indexOf(u'#')) : QString());
    } else if (view == FView && FView->HasActivePage()) {
        page = EntryNameOfUrl(FView->source());
    }
    const bool pageExists = !page.isEmpty() && FArchive.IsOpen() && FArchive.Contents().HasFile(EntryWithoutAnchor(page));
    QMenu menu(this);
    QAction* viewImage = menu.addAction(QStringLiteral("&View Image"));
    QAction* copyImage = menu.addAction(QStringLiteral("&Copy image to clipboard"));
    QAction* newWindow = menu.addAction(QStringLiteral("&Open in new window"));
    viewImage->setEnabled(!picture.isNull());
    copyImage->setEnabled(!picture.isNull());
    newWindow->setEnabled(pageExists);
    QAction* chosen = menu.exec(pos);
    if (chosen == viewImage) {
        auto* form = new TImageForm(picture, this);
        form->show();
    } else if (chosen == copyImage) {
        QApplication::clipboard()->setImage(picture);
    } else if (chosen == newWindow) {
        OpenInNewWindow(page);
    }
}

void TFormHelp::OpenInNewWindow(const QString& page) {
    // Another viewer of this program on the same archive, showing the page.
    QProcess::startDetached(QCoreApplication::applicationFilePath(), {FArchive.Path(), page});
}

// ---- form controls --------------------------------------------------------

void TFormHelp::ClickFormControl(THelpBrowser* view, int index) {
    if (index < 0 || index >= int(view->FormControls.size())) return;
    const int generation = view->FormGeneration;
    const THelpControlClick click = ::ClickFormControl(view->FormControls, index);
    for (int changed : click.Changed) view->UpdateFormControl(changed);
    const THelpFormControl control = view->FormControls[size_t(index)];
    const QString message = FormControlMessage(control);
    if (!message.isEmpty()) ShowMessage(message);
    // The message lets requests of the main program in, which may show another page.
    if (view->FormGeneration != generation || control.Disabled) return;
    if ((control.Kind == fcText || control.Kind == fcTextArea || control.Kind == fcSelect) && OnEditControl) {
        QString value = control.Kind == fcSelect ? control.Options.value(control.Selected) : control.Value;
        if (!OnEditControl(control, value) || view->FormGeneration != generation) return;
        SetFormControlValue(view->FormControls[size_t(index)], value);
        view->UpdateFormControl(index);
    }
    // Forms of help pages are search forms: the viewer runs their search.
    if (click.Submit) SubmitSearchForm(SubmittedFormValues(view->FormControls, control.Form, index));
}

bool TFormHelp::EditControl(const THelpFormControl& control, QString& value) {
    const QString label = control.Name.isEmpty() ? QStringLiteral("Text:") : control.Name + u':';
    bool ok = false;
    QString answer;
    if (control.Kind == fcSelect) {
        answer = QInputDialog::getItem(this, windowTitle(), label, control.Options, std::max(0, control.Selected), false, &ok);
    } else if (control.Kind == fcTextArea) {
        answer = QInputDialog::getMultiLineText(this, windowTitle(), label, value, &ok);
    } else {
        answer = QInputDialog::getText(this, windowTitle(), label,
                                       control.Password ? QLineEdit::Password : QLineEdit::Normal, value, &ok);
    }
    if (ok) value = answer;
    return ok;
}

// ---- find -----------------------------------------------------------------

void TFormHelp::Find() {
    if (!FFindDialog) {
        FFindDialog = new THelpFindDialog(this);
        connect(FFindDialog, &THelpFindDialog::FindNext, this, &TFormHelp::FindNext);
    }
    FFindDialog->show();
    FFindDialog->raise();
    QTextCursor cursor = FView->textCursor();
    cursor.movePosition(QTextCursor::Start);
    FView->setTextCursor(cursor);
    if (!FFindDialog->FindText().isEmpty()) FindNext();
}

void TFormHelp::FindNext() {
    const QString text = FFindDialog->FindText();
    if (text.isEmpty()) return;
    const QTextDocument::FindFlags flags = FFindDialog->MatchCase() ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags();
    if (FView->find(text, flags)) return;
    QMessageBox::information(FFindDialog, windowTitle(),
                             QStringLiteral("No further occurances of \"") + text + QStringLiteral("\""));
}

QRadioButton* TFormHelp::ModeButton(int mode) const { return mode >= 0 && mode < 3 ? FModeButtons[mode] : nullptr; }
