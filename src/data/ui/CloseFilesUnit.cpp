/*
 * Closes map layers, either one directly or all the ticked rows of a dialog. Each row stores the
 * bare address of its layer; the click handler collects the ticked addresses, looks each one up
 * among the canvas's present layers and hands those it finds to CloseLayer, which may ask the user
 * and then deletes the layer. Because rows hold plain addresses, the list has to be refilled after
 * layers are freed. The canvas itself is held by a QPointer, so it reads as null once it is
 * destroyed.
 */
#include "data/ui/CloseFilesUnit.h"

#include "data/DataSetUnit.h"
#include "display/ui/GISImage.h"
#include "model/DataFields.h"
#include "model/ErrorReporter.h"
#include "model/GISShapeList.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// After true the pointer is dangling and must not be used again; after false the layer is
// untouched and still on its canvas.
bool CloseLayer(TKVRGISObject* Layer) {
    if (!Layer) {
        ReportError(QStringLiteral("No files are selected."));
        return false;
    }
    if (auto* shapes = dynamic_cast<TKVRShapeList*>(Layer)) {
        // Either flag is enough to ask: the layer's own or that of its record table.
        if (shapes->Modified || shapes->Records()->Modified()) {
            const QString name = shapes->Name.isEmpty() ? shapes->FileName : shapes->Name;
            if (!AskYesNo(name + QStringLiteral(" has changes that are not saved. Close it anyway?"))) return false;
        }
        // Only a layer without a parent closes its data set; a child skips this block, so closing
        // it leaves the data set open.
        if (!shapes->Parent() && shapes->DataSet) {
            // The data set is closed here; a shared one (the data module's query)
            // is never freed with the layer.
            static_cast<TKVRDataSet*>(shapes->DataSet)->Close();
            // Unlinked before the delete below, so the layer's destructor no longer finds a data
            // set.
            shapes->DataSet = nullptr;
            shapes->CloseDataSet = false;
        }
        delete shapes;
        return true;
    }
    delete Layer; // an image layer leaves its canvas as it goes
    return true;
}

TCloseFiles::TCloseFiles(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CloseFiles"));
    setWindowTitle(QStringLiteral("Close Files"));
    CheckListBox = new QListWidget(this);
    CheckListBox->setObjectName(QStringLiteral("CheckListBox"));
    CheckBoxSelectAll = new QCheckBox(QStringLiteral("Select All"), this);
    CheckBoxSelectAll->setObjectName(QStringLiteral("CheckBoxSelectAll"));
    ButtonClose = new QPushButton(QStringLiteral("&Close Files"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    ButtonClose->setDefault(true);
    ButtonFinished = new QPushButton(QStringLiteral("&Finished"), this);
    ButtonFinished->setObjectName(QStringLiteral("ButtonFinished"));
    ButtonHelp = new QPushButton(QStringLiteral("&Help"), this);
    ButtonHelp->setObjectName(QStringLiteral("ButtonHelp"));

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ButtonClose);
    buttons->addWidget(ButtonFinished);
    buttons->addWidget(ButtonHelp);
    buttons->addStretch();
    auto* left = new QVBoxLayout;
    left->addWidget(CheckListBox);
    left->addWidget(CheckBoxSelectAll);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    resize(360, 300);

    // Bound to clicked, which setChecked does not emit, so clearing the box from code leaves the
    // ticks in the rows alone.
    connect(CheckBoxSelectAll, &QCheckBox::clicked, this, [this](bool on) {
        for (int i = 0; i < CheckListBox->count(); ++i) CheckListBox->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    });
    connect(ButtonClose, &QPushButton::clicked, this, &TCloseFiles::CloseFilesClick);
    connect(ButtonFinished, &QPushButton::clicked, this, &QDialog::accept); // Escape closes as well
    connect(ButtonHelp, &QPushButton::clicked, this, [this] {
        if (OnHelp) OnHelp(QStringLiteral("closefile.htm"));
    });
}

void TCloseFiles::SetCanvas(TKVRGISImage* Canvas) {
    m_canvas = Canvas;
    FillList();
}

void TCloseFiles::showEvent(QShowEvent* event) {
    CheckBoxSelectAll->setChecked(false);
    FillList();
    QDialog::showEvent(event);
}

void TCloseFiles::FillList() {
    CheckListBox->clear();
    if (!m_canvas) return;
    for (TKVRGISObject* layer : m_canvas->Layers()) {
        auto* item = new QListWidgetItem(layer->Name, CheckListBox);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // The address does not keep the layer alive, so it may only be compared until the layer is
        // found on the canvas again.
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(layer)));
    }
}

void TCloseFiles::CloseFilesClick() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    std::vector<void*> ticked;
    for (int i = 0; i < CheckListBox->count(); ++i)
        if (CheckListBox->item(i)->checkState() == Qt::Checked) ticked.push_back(CheckListBox->item(i)->data(Qt::UserRole).value<void*>());
    // With A, B and C listed and A and C ticked, C goes first, then A. A layer the user declines
    // to close stays, the loop carries on with the next one, and FillList shows it again unticked.
    for (auto it = ticked.rbegin(); it != ticked.rend(); ++it) {
        if (!m_canvas) break;
        // Found again on the canvas first: a child closed with its parent is gone.
        TKVRGISObject* layer = nullptr;
        for (TKVRGISObject* l : m_canvas->Layers())
            if (static_cast<void*>(l) == *it) layer = l;
        if (layer) CloseLayer(layer);
    }
    FillList();
    CheckBoxSelectAll->setChecked(false);
    CheckListBox->update();
}
