#pragma once
// A titled group of mutually exclusive radio buttons chosen by index, built from a
// list of item captions; the settings store keeps its ItemIndex.
#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QGridLayout;

class TRadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex NOTIFY ItemIndexChanged)
public:
    explicit TRadioGroup(QWidget* parent = nullptr) : TRadioGroup(QString(), parent) {}
    explicit TRadioGroup(const QString& title, QWidget* parent = nullptr);
    void SetItems(const QStringList& items);
    QStringList Items() const { return m_items; }
    // Buttons are laid out in this many columns, filled top to bottom.
    void SetColumns(int columns);
    // -1 when no item is chosen.
    int ItemIndex() const;
    // An index out of range chooses nothing.
    void SetItemIndex(int index);

signals:
    void ItemIndexChanged(int index);

private:
    void Rebuild();
    QStringList m_items;
    int m_columns = 1;
    QButtonGroup* m_group;
    QGridLayout* m_layout;
};
