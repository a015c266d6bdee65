/*
 * Edits two texts through a single edit line: the constructor loads header and footer from the
 * settings, OpenOn() chooses which one the line shows, and done() takes the line back into that
 * text and saves both. The tool buttons insert at the cursor through Insert() and touch neither
 * text directly. m_onHeader ties the line to its text, so it has to be set together with the
 * line's content.
 */
#include "display/ui/HeaderFooterUnit.h"

#include <QDate>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

#include "display/PrintLayout.h"

std::unique_ptr<QSettings> THeaderFooterForm::OpenSettings() {
    // The INI format is named outright, since the native format would go to the registry on
    // Windows.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tenvald"),
                                       QStringLiteral("KVR"));
}

THeaderFooterForm::THeaderFooterForm(const QString& mainCaption, QWidget* parent)
    : QDialog(parent), m_settings(OpenSettings()) {
    setObjectName(QStringLiteral("HeaderFooterForm"));
    setMinimumWidth(350);
    setFixedHeight(100);
    auto* main = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("Text:"), this));
    EditHeaderFooter = new QLineEdit(this);
    EditHeaderFooter->setFont(QFont(QStringLiteral("Arial")));
    row->addWidget(EditHeaderFooter, 1);
    main->addLayout(row);
    auto* buttons = new QHBoxLayout();
    const auto tool = [this, buttons](const QString& text, const QString& hint) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(hint);
        buttons->addWidget(b);
        return b;
    };
    ButtonCopyright = tool(QStringLiteral("\u00A9"), QStringLiteral("Insert Copyright"));
    ButtonTrademark = tool(QStringLiteral("\u2122"), QStringLiteral("Insert Trademark"));
    ButtonRegistered = tool(QStringLiteral("\u00AE"), QStringLiteral("Registered Trademark"));
    ButtonFolder = tool(QStringLiteral("..."), QStringLiteral("Insert Folder Path"));
    ButtonDate = tool(QStringLiteral("Date"), QStringLiteral("Insert Date"));
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setDefault(true);
    buttons->addWidget(close);
    main->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCopyright, &QToolButton::clicked, this, [this] {
        Insert(QStringLiteral("Copyright \u00A9 ") + QString::number(QDate::currentDate().year()) + QLatin1Char(' '));
    });
    connect(ButtonTrademark, &QToolButton::clicked, this, [this] { Insert(QStringLiteral("\u2122")); });
    connect(ButtonRegistered, &QToolButton::clicked, this, [this] { Insert(QStringLiteral("\u00AE")); });
    connect(ButtonFolder, &QToolButton::clicked, this,
            [this] { Insert(QLatin1Char(' ') + QDir::toNativeSeparators(QDir::currentPath()) + QLatin1Char(' ')); });
    connect(ButtonDate, &QToolButton::clicked, this, [this] { Insert(QStringLiteral(" <Date> ")); });

    m_settings->beginGroup(QStringLiteral("Print"));
    m_header = m_settings->value(QStringLiteral("Header"), QString()).toString();
    // The default applies only while the value is missing; a footer saved as empty stays empty.
    const QString footer = m_settings->value(QStringLiteral("Footer"), QString::fromUtf8(DefaultPrintFooter)).toString();
    m_settings->endGroup();
    // done() writes this result back, so after the first close the stored footer holds the caption
    // in place of the "%s".
    m_footer = FooterWithCaption(footer, mainCaption);
    OpenOn(true);
}

THeaderFooterForm::~THeaderFooterForm() = default;

// The line's content is overwritten without being kept. Text typed before a switch is lost,
// because only done() reads the line.
void THeaderFooterForm::OpenOn(bool header) {
    m_onHeader = header;
    setWindowTitle(header ? QStringLiteral("Page Header") : QStringLiteral("Page Footer"));
    EditHeaderFooter->setText(header ? m_header : m_footer);
    EditHeaderFooter->setFocus();
}

// QLineEdit replaces a selection if there is one, otherwise it inserts at the cursor.
void THeaderFooterForm::Insert(const QString& text) { EditHeaderFooter->insert(text); }

// Accepting, Escape and the window's close button all end here in QDialog, so each of them saves;
// there is no way out that drops the typed text. The conditional yields a reference to the text
// being edited, which the assignment then fills.
void THeaderFooterForm::done(int result) {
    (m_onHeader ? m_header : m_footer) = EditHeaderFooter->text();
    m_settings->beginGroup(QStringLiteral("Print"));
    m_settings->setValue(QStringLiteral("Header"), m_header);
    m_settings->setValue(QStringLiteral("Footer"), m_footer);
    m_settings->endGroup();
    // Writes the file at once, so that a settings object opened right afterwards reads the new
    // texts.
    m_settings->sync();
    QDialog::done(result);
}
