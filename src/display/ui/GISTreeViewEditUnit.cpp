/*
 * Edits layer names from the map legend through a small find-and-replace dialog. EditLegendTitle
 * builds the form, hands it the legend and its help handler, fills both edits and runs it modally.
 * Each Apply reads the edits afresh and writes the result straight into the layers' names. The
 * legend is held by a guarded pointer, so Apply does nothing once the legend has been destroyed.
 */
#include "display/ui/GISTreeViewEditUnit.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "display/ui/DialogHelp.h"
#include "display/ui/GISImage.h"
#include "display/ui/KVRLegend.h"

TGISTreeViewEditForm::TGISTreeViewEditForm(QWidget* owner) : QDialog(owner, Qt::Tool) {
    setObjectName(QStringLiteral("GISTreeViewEditForm"));
    setWindowTitle(QStringLiteral("Title Edit"));
    // The handler is still empty here and is assigned after construction, so its address is passed
    // rather than its value.
    InstallHelpKey(this, HelpTopic(), &RYNOnHelp);
    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* currentLabel = new QLabel(QStringLiteral("Current Title Text Replace:"), panel);
    CurrentTitleEdit = new QLineEdit(panel);
    CurrentTitleEdit->setObjectName(QStringLiteral("CurrentTitleEdit"));
    currentLabel->setBuddy(CurrentTitleEdit);
    auto* replaceLabel = new QLabel(QStringLiteral("Replace With:"), panel);
    ReplaceWithEdit = new QLineEdit(panel);
    ReplaceWithEdit->setObjectName(QStringLiteral("ReplaceWithEdit"));
    replaceLabel->setBuddy(ReplaceWithEdit);
    ReplaceAllOccurancesCheckBox = new QCheckBox(QStringLiteral("Replace All Occurances"), panel);
    ReplaceAllOccurancesCheckBox->setObjectName(QStringLiteral("ReplaceAllOccurancesCheckBox"));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->addWidget(currentLabel);
    panelLayout->addWidget(CurrentTitleEdit);
    panelLayout->addWidget(replaceLabel);
    panelLayout->addWidget(ReplaceWithEdit);
    panelLayout->addWidget(ReplaceAllOccurancesCheckBox);
    ApplyButton = new QPushButton(QStringLiteral("&Apply"), this);
    ApplyButton->setObjectName(QStringLiteral("ApplyButton"));
    CloseButton = new QPushButton(QStringLiteral("&Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ApplyButton);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addLayout(buttons);
    resize(242, 174);
    connect(ApplyButton, &QPushButton::clicked, this, [this] { ApplyButtonClick(); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
}

QString TGISTreeViewEditForm::ReplaceFirst(const QString& name, const QString& find, const QString& replacement) {
    // An empty search text would be found at position 0 and put the replacement in front of the
    // name.
    if (find.isEmpty()) return name;
    const qsizetype at = name.indexOf(find, 0, Qt::CaseSensitive);
    if (at < 0) return name;
    QString result = name;
    // With find "Road" and replacement "Street", "Road Road" becomes "Street Road"; a second Apply
    // makes it "Street Street".
    result.replace(at, find.size(), replacement);
    return result;
}

void TGISTreeViewEditForm::ApplyButtonClick() {
    TKVRLegend* legend = m_legend.data();
    if (!legend) return;
    const QString find = CurrentTitleEdit->text(), replacement = ReplaceWithEdit->text();
    if (ReplaceAllOccurancesCheckBox->isChecked()) {
        if (TKVRGISImage* canvas = legend->Canvas())
            for (int i = 0; i < canvas->LayerCount(); ++i)
                if (TKVRGISObject* layer = canvas->GetLayer(i)) layer->Name = ReplaceFirst(layer->Name, find, replacement);
    } else if (TKVRGISObject* layer = legend->SelectedItem()) {
        layer->Name = ReplaceFirst(layer->Name, find, replacement);
    }
    // Reached even when no layer was selected or no name matched.
    legend->Refresh();
}

void EditLegendTitle(TKVRLegend* legend, QWidget* owner) {
    if (!legend) return;
    // The form lives on the stack, which works because exec returns only after the form is closed.
    TGISTreeViewEditForm form(owner ? owner : legend->window());
    form.SetLegend(legend);
    form.RYNOnHelp = legend->RYNOnHelp;
    // With no layer selected both edits start empty, and Apply then changes no name until a search
    // text is typed.
    const QString name = legend->SelectedItem() ? legend->SelectedItem()->Name : QString();
    form.CurrentTitleEdit->setText(name);
    form.ReplaceWithEdit->setText(name);
    form.exec();
}
