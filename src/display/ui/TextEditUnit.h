#pragma once
// The report memo: a formatted text report with a tool bar, written line by
// line by the analyses (headings, coloured lines, indents, tab stops), saved as
// plain text and printed with one-inch margins.
#include <QPointer>
#include <QFrame>
#include <QTextBlockFormat>
#include <QTextEdit>

#include <cstdint>
#include <functional>

class QPrinter;
class QToolBar;
class QToolButton;
class QTimer;

// Font styles of AddLine (bits).
enum TFontStyle : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

class QMenu;

class TFrameMemo : public QFrame {
    Q_OBJECT
public:
    explicit TFrameMemo(QWidget* parent = nullptr);

    QTextEdit* RichEdit() const { return m_edit; }
    QToolBar* ToolBar() const { return m_toolBar; }
    void AddHeading(const QString& text);
    void AddLine(const QString& text, std::uint32_t colour = 0, int style = 0);
    void AddBlankLine();
    void SetFirstIndent(int pixels);
    void SetTab(int index, int position);
    void ResetTabs();
    void Clear();
    // The report's lines as plain text.
    QStringList Lines() const;
    // Prints with one-inch margins under the job title "<exe>: <owner caption> -- <long date>".
    void PrintReport(QPrinter& printer);
    QString JobTitle() const;
    bool LoadFromFile(const QString& fileName);

    QToolButton *ButtonOpen, *ButtonSave, *ButtonPrint, *ButtonCut, *ButtonCopy, *ButtonPaste, *ButtonClearAll,
        *ButtonUndo, *ButtonSelectAll, *ButtonCopyAll;

    // The output log the pop-up's "Copy to Output &Log" writes to; the item is
    // disabled while there is none.
    QPointer<QTextEdit> OutputLog;
    // Appends an empty line and every report line to the output log.
    void CopyToOutputLog();
    // Undocks the window that hosts the report; the pop-up's "Undo&ck" shows
    // only while a host gives this.
    std::function<void()> OnUndock;
    // The report's own pop-up items, as its own menu shows them.
    void AddMenuItems(QMenu& menu);
    // The menu a right click on the report opens: the host's, once it sets one,
    // else the frame's own. A right click opens this one menu and no other.
    void SetPopupMenu(QMenu* menu);
    QMenu* PopupMenu() const;
    // The font dialog on the report's font; on OK the report takes the font.
    void ChooseFont();

private:
    void appendBlock(const QString& text, const QTextCharFormat& format);
    QTextCharFormat defaultFormat() const;
    void updateEditButtons();
    void open();
    void print();
    void showMenu(const QPoint& pos);

    QTextEdit* m_edit;
    QMenu* m_ownMenu = nullptr;
    QPointer<QMenu> m_hostMenu;
    QToolBar* m_toolBar;
    QTextBlockFormat m_block;
    bool m_empty = true;
};

// The small "Report" window: a memo and a close button; frees itself when closed.
class TFormRichReport;
