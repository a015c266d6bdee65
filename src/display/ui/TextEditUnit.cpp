/*
 * Builds a report in a QTextEdit, one text block per line, with a tool bar, pop-up menu, file,
 * clipboard and print commands around it. The Add methods make a character format and hand it to
 * appendBlock, which writes at the end of the document with the paragraph settings in m_block, so
 * indents and tab stops must be set before the lines they are meant for. m_empty tells a report
 * with no lines from one whose single line is blank, since the document has one block in both
 * cases.
 */
#include "display/ui/TextEditUnit.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/ProgramValues.h"
#include "data/TextFileParser.h"
#include "display/ui/ErrorReportForm.h"
#include "display/KVRDataGridModel.h"
#include "model/ErrorReporter.h"

TFrameMemo::TFrameMemo(QWidget* parent) : QFrame(parent), m_edit(new QTextEdit(this)), m_toolBar(new QToolBar(this)) {
    setObjectName(QStringLiteral("FrameMemo"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_edit);
    m_edit->setObjectName(QStringLiteral("RichEdit"));
    m_edit->setAcceptRichText(false);
    // Without wrapping a report line stays on one row, so its tab columns keep their places, and
    // long lines scroll sideways.
    m_edit->setLineWrapMode(QTextEdit::NoWrap);
    // With this policy the editor signals a right click instead of opening its standard menu,
    // which leaves the choice of menu to showMenu.
    m_edit->setContextMenuPolicy(Qt::CustomContextMenu);
    auto button = [this](const QString& caption, const QString& hint, auto slot) {
        auto* b = new QToolButton(m_toolBar);
        b->setText(caption);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        m_toolBar->addWidget(b);
        connect(b, &QToolButton::clicked, this, slot);
        return b;
    };
    ButtonOpen = button(QStringLiteral("Open"), QStringLiteral("Open"), [this] { open(); });
    ButtonSave = button(QStringLiteral("Save"), QStringLiteral("Save"), [this] { TextFileFunctions::SaveRichEditText(m_edit, this); });
    ButtonPrint = button(QStringLiteral("Print"), QStringLiteral("Print"), [this] { print(); });
    ButtonCut = button(QStringLiteral("Cut"), QStringLiteral("Cut"), [this] { m_edit->cut(); });
    ButtonCopy = button(QStringLiteral("Copy"), QStringLiteral("Copy"), [this] { m_edit->copy(); });
    ButtonPaste = button(QStringLiteral("Paste"), QStringLiteral("Paste"), [this] { m_edit->paste(); });
    ButtonClearAll = button(QStringLiteral("Clear All"), QStringLiteral("Clear All"), [this] { Clear(); });
    ButtonUndo = button(QStringLiteral("Undo"), QStringLiteral("Undo"), [this] { m_edit->undo(); });
    ButtonSelectAll = button(QStringLiteral("Select All"), QStringLiteral("Select All"), [this] { m_edit->selectAll(); });
    ButtonCopyAll = button(QStringLiteral("Copy All"), QStringLiteral("Select All and Copy"), [this] {
        m_edit->selectAll();
        m_edit->copy();
    });
    // The signal's flag is not used: updateEditButtons reads the selection and the clipboard
    // afresh, so one routine serves this signal, the clipboard's and the initial state.
    connect(m_edit, &QTextEdit::copyAvailable, this, [this](bool) { updateEditButtons(); });
    connect(m_edit, &QTextEdit::customContextMenuRequested, this, &TFrameMemo::showMenu);
    m_ownMenu = new QMenu(this);
    m_ownMenu->setObjectName(QStringLiteral("PopupMenu"));
    connect(m_ownMenu, &QMenu::aboutToShow, this, [this] {
        // Built as it opens, so that its items follow the host's undock
        // command and output log as they are now.
        m_ownMenu->clear();
        AddMenuItems(*m_ownMenu);
    });
    // Paste is enabled exactly while the clipboard holds text.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TFrameMemo::updateEditButtons);
    updateEditButtons();
}

void TFrameMemo::updateEditButtons() {
    const bool selected = m_edit->textCursor().hasSelection();
    ButtonCut->setEnabled(selected);
    ButtonCopy->setEnabled(selected);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ButtonPaste->setEnabled(data && data->hasText());
}

QTextCharFormat TFrameMemo::defaultFormat() const {
    QTextCharFormat f;
    f.setFont(m_edit->font());
    f.setForeground(QColor(Qt::black));
    return f;
}

void TFrameMemo::appendBlock(const QString& text, const QTextCharFormat& format) {
    QTextCursor c(m_edit->document());
    c.movePosition(QTextCursor::End);
    // A cleared QTextDocument still holds one block. The first line fills that block, since
    // insertBlock would leave an empty line above it; later lines each open a block. After Clear,
    // AddLine("a") and AddLine("b") give two blocks, not three.
    if (m_empty) {
        c.setBlockFormat(m_block);
        m_empty = false;
    } else {
        c.insertBlock(m_block, defaultFormat());
    }
    c.insertText(text, format);
    c.setCharFormat(defaultFormat());
    m_edit->setCurrentCharFormat(defaultFormat());
}

void TFrameMemo::AddHeading(const QString& text) {
    QTextCharFormat f = defaultFormat();
    f.setFontWeight(QFont::Bold);
    f.setForeground(GridColor(std::uint32_t(ReportHeadingColor)));
    // pointSizeF is -1 for a font sized in pixels, and 9 is used then: such a font gives a 12
    // point heading, a 10 point font a 13 point one.
    const qreal size = m_edit->font().pointSizeF() > 0 ? m_edit->font().pointSizeF() : 9;
    f.setFontPointSize(size + 3);
    appendBlock(text, f);
}

void TFrameMemo::AddLine(const QString& text, std::uint32_t colour, int style) {
    QTextCharFormat f = defaultFormat();
    f.setForeground(GridColor(colour));
    // The styles are bits and combine: 5 is fsBold with fsUnderline (1 + 4).
    if (style & fsBold) f.setFontWeight(QFont::Bold);
    f.setFontItalic(style & fsItalic);
    f.setFontUnderline(style & fsUnderline);
    f.setFontStrikeOut(style & fsStrikeOut);
    appendBlock(text, f);
}

void TFrameMemo::AddBlankLine() { appendBlock(QString(), defaultFormat()); }

// The indent and the tab stops are those of the paragraph being typed: the
// lines added after them take them, the lines already written keep their own.
void TFrameMemo::SetFirstIndent(int pixels) { m_block.setTextIndent(pixels); }

void TFrameMemo::SetTab(int index, int position) {
    // Stops missing up to index are filled in first, from 0 in steps of 40. With no stops yet,
    // SetTab(2, 200) makes 0, 40, 80 and then changes the third, giving 0, 40, 200.
    QList<QTextOption::Tab> tabs = m_block.tabPositions();
    while (tabs.size() <= index) tabs << QTextOption::Tab(tabs.isEmpty() ? 0 : tabs.last().position + 40, QTextOption::LeftTab);
    tabs[index] = QTextOption::Tab(position, QTextOption::LeftTab);
    m_block.setTabPositions(tabs);
}

void TFrameMemo::ResetTabs() {
    QList<QTextOption::Tab> tabs = m_block.tabPositions();
    if (tabs.size() > 1) tabs = tabs.mid(0, 1);
    m_block.setTabPositions(tabs);
}

void TFrameMemo::Clear() {
    // m_block is left alone: the indent and tab stops carry over to the next report until they are
    // set again.
    m_edit->clear();
    m_empty = true;
}

QStringList TFrameMemo::Lines() const {
    // A blank first line counts as a line: after AddBlankLine on a cleared report the result is
    // one empty string, while here it is an empty list.
    if (m_empty) return {};
    QStringList lines;
    for (QTextBlock b = m_edit->document()->begin(); b.isValid(); b = b.next()) lines << b.text();
    return lines;
}

bool TFrameMemo::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ReportError(file.errorString());
        return false;
    }
    // Cleared only once the file is open, so a failed open keeps the old report.
    Clear();
    m_edit->setPlainText(TTextFileParser::DecodeText(file.readAll()));
    // An empty file leaves the report empty, so the next added line fills its block.
    m_empty = m_edit->document()->isEmpty();
    return true;
}

void TFrameMemo::open() {
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), QString(),
                                                      QStringLiteral("Text File (*.txt);;All (*.*)"));
    if (!file.isEmpty()) LoadFromFile(file);
}

QString TFrameMemo::JobTitle() const {
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    const QWidget* owner = window();
    return exe + QStringLiteral(": ") + (owner ? owner->windowTitle() : QString()) + QStringLiteral(" -- ") +
           QLocale().toString(QDate::currentDate(), QLocale::LongFormat);
}

void TFrameMemo::PrintReport(QPrinter& printer) {
    printer.setDocName(JobTitle());
    // Set before pageRect is read, since that rectangle excludes the margins. Coming after the
    // print dialog, they also replace margins chosen there.
    printer.setPageMargins(QMarginsF(1, 1, 1, 1), QPageLayout::Inch);
    // A copy takes the page size, so the editor's own layout does not change. With a page size
    // set, QTextDocument prints its pages as they are; without one it would add its own margins
    // and page numbers.
    std::unique_ptr<QTextDocument> copy(m_edit->document()->clone());
    copy->setPageSize(printer.pageRect(QPrinter::Point).size());
    copy->print(&printer);
}

void TFrameMemo::print() {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted) PrintReport(printer);
}

void TFrameMemo::CopyToOutputLog() {
    // OutputLog turns null when the log is destroyed, which can happen after the menu item was
    // enabled.
    if (!OutputLog) return;
    OutputLog->append(QString());
    for (const QString& line : Lines()) OutputLog->append(line);
}

void TFrameMemo::SetPopupMenu(QMenu* menu) { m_hostMenu = menu; }

// When the host's menu is destroyed, m_hostMenu becomes null and the frame's own menu serves
// again.
QMenu* TFrameMemo::PopupMenu() const { return m_hostMenu ? m_hostMenu.data() : m_ownMenu; }

void TFrameMemo::showMenu(const QPoint& pos) {
    // The position is in the viewport's coordinates.
    PopupMenu()->popup(m_edit->viewport()->mapToGlobal(pos));
}

void TFrameMemo::ChooseFont() {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, m_edit->font(), this);
    if (ok) m_edit->setFont(f);
}

void TFrameMemo::AddMenuItems(QMenu& menu) {
    // Tested again at the click, as the host may have withdrawn the callback since the menu was
    // filled.
    if (OnUndock) menu.addAction(QStringLiteral("Undo&ck"), this, [this] {
        if (OnUndock) OnUndock();
    });
    menu.addAction(QStringLiteral("&Open"), this, [this] { open(); });
    menu.addAction(QStringLiteral("Cu&t"), QKeySequence(QStringLiteral("Ctrl+X")), m_edit, &QTextEdit::cut);
    menu.addAction(QStringLiteral("&Copy"), QKeySequence(QStringLiteral("Ctrl+C")), m_edit, &QTextEdit::copy);
    menu.addAction(QStringLiteral("&Paste"), QKeySequence(QStringLiteral("Ctrl+V")), m_edit, &QTextEdit::paste);
    menu.addAction(QStringLiteral("&Delete"), QKeySequence(QStringLiteral("Ctrl+Del")), this,
                   [this] { m_edit->textCursor().removeSelectedText(); });
    menu.addAction(QStringLiteral("Save &As..."), this, [this] { TextFileFunctions::SaveRichEditText(m_edit, this); });
    menu.addAction(QStringLiteral("Se&lect All"), m_edit, &QTextEdit::selectAll);
    menu.addAction(QStringLiteral("&Font"), this, [this] { ChooseFont(); });
    menu.addAction(QStringLiteral("Copy to Output &Log"), this, [this] { CopyToOutputLog(); })
        ->setEnabled(bool(OutputLog));
}
