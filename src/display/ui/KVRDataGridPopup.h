#pragma once
// The grid's popup editors: a borderless popup window under the current cell's
// edit button holding either the pick list of the column's values or a month
// calendar. Any focus change closes it.
#include <QListWidget>
#include <QPointer>
#include <QWidget>

class TKVRDataGrid;

// The pick list of a column's value list.
class TKVRDataGridLookupList : public QListWidget {
    Q_OBJECT
public:
    explicit TKVRDataGridLookupList(TKVRDataGrid* grid, QWidget* parent = nullptr);
    QString ChosenText;
    bool KeyboardNavigation = false;
    bool TypedText = false;
    // Takes the chosen item (or the typed text) into the editor and posts the edit.
    void Choose();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TKVRDataGrid* m_grid;
};

class TKVRDataGridPopupForm : public QWidget {
    Q_OBJECT
public:
    explicit TKVRDataGridPopupForm(TKVRDataGrid* grid);
    ~TKVRDataGridPopupForm() override;
    // Frees the previous content and takes Content (client-aligned), taking its size.
    void SetContent(QWidget* content);
    QWidget* Content() const { return m_content; }
    // Shows the popup at Position (screen coordinates) and focuses the content.
    void ShowAt(const QPoint& position);
    void ClosePopup();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    TKVRDataGrid* m_grid;
    QPointer<QWidget> m_content;
};
