/*
 * Each item's index doubles as its button's id in the exclusive group, so the group's checked id
 * is the item index and no separate choice is stored. New captions or a new column count discard
 * all buttons and build fresh ones, after which the old index is chosen again.
 */
#include "controls/RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(const QString& title, QWidget* parent)
    : QGroupBox(title, parent), m_group(new QButtonGroup(this)), m_layout(new QGridLayout(this)) {
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) emit ItemIndexChanged(id);
    });
}

void TRadioGroup::SetItems(const QStringList& items) {
    m_items = items;
    Rebuild();
}

void TRadioGroup::SetColumns(int columns) {
    m_columns = std::max(1, columns);
    Rebuild();
}

void TRadioGroup::Rebuild() {
    const int keep = ItemIndex();
    for (QAbstractButton* b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    // The division rounds up: 5 items in 2 columns give (5 + 1) / 2 = 3 rows, so item 3 lands in
    // row 0, column 1.
    const int rows = m_items.isEmpty() ? 0 : int((m_items.size() + m_columns - 1) / m_columns);
    for (int i = 0; i < m_items.size(); ++i) {
        auto* button = new QRadioButton(m_items.at(i), this);
        m_group->addButton(button, i);
        m_layout->addWidget(button, i % std::max(rows, 1), i / std::max(rows, 1));
    }
    SetItemIndex(keep);
}

int TRadioGroup::ItemIndex() const { return m_group->checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
    if (QAbstractButton* b = m_group->button(index)) {
        b->setChecked(true);
        return;
    }
    if (QAbstractButton* checked = m_group->checkedButton()) {
        // An exclusive group cannot be emptied by unchecking; lift exclusivity briefly.
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
        // The toggle handler passes on checks only, so clearing the choice has to be announced
        // here.
        emit ItemIndexChanged(-1);
    }
}
