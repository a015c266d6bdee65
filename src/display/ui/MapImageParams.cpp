/*
 * Edits the six parameters of an image layer as text and writes them back in one step. The owner
 * hands over the layer with SetLayer before showing the dialog, because the fields are filled from
 * it on each show. Apply reads the fields, stops with a message at the first bad one, and only
 * then changes the layer and closes. The dialog keeps just a plain pointer, so the layer must
 * outlive its use here.
 */
#include "display/ui/MapImageParams.h"
#include "helplauncher/ui/HelpDialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "display/ui/DialogKeys.h"
#include "display/ui/GISImage.h"
#include "model/ErrorReporter.h"

TFormMapImageParams::TFormMapImageParams(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setWindowTitle(tr("Map Image Parameters"));
    // The edit pointers come in by reference, so the lambda fills the dialog's public fields while
    // it builds each box.
    const auto group = [this](const QString& title, const QString& a, QLineEdit*& ea, const QString& b, QLineEdit*& eb) {
        auto* box = new QGroupBox(title, this);
        auto* form = new QFormLayout(box);
        ea = new QLineEdit(box);
        eb = new QLineEdit(box);
        form->addRow(a, ea);
        form->addRow(b, eb);
        return box;
    };
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group(tr("Location Parameters"), tr("Upper Left X"), EditUpperLeftX, tr("Upper Left Y"), EditUpperLeftY));
    layout->addWidget(group(tr("Pixel Parameters"), tr("Pixel Width"), EditPixelWidth, tr("Pixel Height"), EditPixelHeight));
    layout->addWidget(group(tr("Rotation Parameters"), tr("Rotation X"), EditRotationX, tr("Rotation Y"), EditRotationY));
    auto* buttons = new QDialogButtonBox(this);
    BitBtnApply = buttons->addButton(tr("&Apply"), QDialogButtonBox::ApplyRole);
    BitBtnClose = buttons->addButton(tr("&Close"), QDialogButtonBox::RejectRole);
    QPushButton* help = buttons->addButton(QDialogButtonBox::Help);
    layout->addWidget(buttons);
    connect(BitBtnApply, &QPushButton::clicked, this, [this] { BitBtnApplyClick(); });
    connect(BitBtnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Enter applies the typed parameters; it never closes without them.
    SetEnterButton(BitBtnApply);
    connect(help, &QPushButton::clicked, this, [this] {
        const QString topic = QStringLiteral("imageparams.htm");
        // A handler set by the owner takes precedence; the shared help launcher serves only when
        // there is none.
        if (RYNOnHelp) RYNOnHelp(this, topic);
        else {
            DialogHelpLauncher().ShowTopic(topic);
        }
    });
}

void TFormMapImageParams::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFormMapImageParams::FormShow() {
    // Without a layer Apply is disabled and the fields keep whatever text they had.
    BitBtnApply->setEnabled(m_layer != nullptr);
    if (!m_layer) return;
    const QLocale locale;
    // Fifteen significant digits keep binary rounding out of sight: 0.1 shows as 0.1, where 17
    // digits would give 0.10000000000000001.
    const auto text = [&](double v) { return locale.toString(v, 'g', 15); };
    EditUpperLeftX->setText(text(m_layer->C));
    EditUpperLeftY->setText(text(m_layer->F));
    EditPixelWidth->setText(text(m_layer->A));
    EditPixelHeight->setText(text(m_layer->E));
    EditRotationX->setText(text(m_layer->D));
    EditRotationY->setText(text(m_layer->B));
}

void TFormMapImageParams::BitBtnApplyClick() {
    if (!m_layer) return;
    // This order fixes the meaning of values[0] to values[5] below; change both together.
    const QList<QLineEdit*> edits{EditUpperLeftX, EditUpperLeftY, EditPixelWidth,
                                  EditPixelHeight, EditRotationX, EditRotationY};
    for (QLineEdit* edit : edits)
        if (edit->text().trimmed().isEmpty()) {
            ReportError(tr("All fields must have a value."));
            return;
        }
    double values[6];
    const QLocale locale;
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        const QString text = edits[i]->text().trimmed();
        values[i] = locale.toDouble(text, &ok);
        // Text the user's locale rejects gets a second try with a decimal point, so a comma locale
        // takes 0,5 at the first attempt and can still accept 0.5.
        if (!ok) values[i] = QLocale::c().toDouble(text, &ok);
        if (!ok) {
            ReportError(tr("'%1' is not a valid floating point value").arg(text));
            return;
        }
    }
    const double c = values[0], f = values[1], a = values[2], e = values[3], d = values[4], b = values[5];
    // Only exact zero is refused. A negative size passes, as E usually is for a north-up image
    // whose rows run downwards.
    if (a == 0) {
        ReportError(tr("%1 can not be zero.").arg(tr("Pixel Width")));
        return;
    }
    if (e == 0) {
        ReportError(tr("%1 can not be zero.").arg(tr("Pixel Height")));
        return;
    }
    // The arguments go in world-file order A, D, B, E, C, F, not in the order of the fields.
    m_layer->SetParameters(a, d, b, e, c, f);
    accept();
}
