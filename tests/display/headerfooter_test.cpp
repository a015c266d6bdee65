// The header and footer dialog and its settings.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSettings>
#include <QToolButton>

#include "display/ui/HeaderFooterUnit.h"

namespace {
// Checks how the header and footer dialog reads, expands, edits and saves its two texts. Store
// prepares the saved settings before a form is built: a null string removes the key, so the form
// falls back to its default, while an empty string would be stored as a value. Forms are then
// created with a program name and asked for their texts.
void Store(const QString& header, const QString& footer) {
    auto s = THeaderFooterForm::OpenSettings();
    s->beginGroup(QStringLiteral("Print"));
    if (header.isNull()) s->remove(QStringLiteral("Header")); else s->setValue(QStringLiteral("Header"), header);
    if (footer.isNull()) s->remove(QStringLiteral("Footer")); else s->setValue(QStringLiteral("Footer"), footer);
    s->endGroup();
}
}  // namespace

TEST(HeaderFooter, DefaultsCaptionAndPercentSigns) {
    Store(QString(), QString());
    {
        THeaderFooterForm form(QStringLiteral("Ostrel 100%"));
        EXPECT_EQ(form.Header(), QString());
        // The percent sign in the name comes through unchanged.
        EXPECT_EQ(form.Footer(), QStringLiteral("Created <Date> Using Ostrel 100%\u2122"));
    }
    Store(QStringLiteral("h"), QStringLiteral("Fox %s"));
    EXPECT_EQ(THeaderFooterForm(QStringLiteral("Ostrel")).Footer(), QStringLiteral("Fox Ostrel"));
    Store(QStringLiteral("h"), QStringLiteral("Done 50% %d"));
    // Only %s stands for the name; other percent signs stay as typed.
    EXPECT_EQ(THeaderFooterForm(QStringLiteral("Ostrel")).Footer(), QStringLiteral("Done 50% %d"));
}

TEST(HeaderFooter, EditsRoundTripThroughTheSettings) {
    Store(QString(), QStringLiteral("Foot"));
    {
        THeaderFooterForm form(QStringLiteral("Ostrel"));
        form.OpenOn(true);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Page Header"));
        form.EditHeaderFooter->setText(QStringLiteral("Study area"));
        // Each button adds its piece after the existing text, separated by one space.
        form.ButtonDate->click();
        form.ButtonTrademark->click();
        form.accept();
        EXPECT_EQ(form.Header(), QStringLiteral("Study area <Date> \u2122"));
    }
    // A second form can know the new header only from the settings, so this shows that accept
    // saved it.
    THeaderFooterForm again(QStringLiteral("Ostrel"));
    EXPECT_EQ(again.Header(), QStringLiteral("Study area <Date> \u2122"));
    again.OpenOn(false);
    EXPECT_EQ(again.windowTitle(), QStringLiteral("Page Footer"));
    EXPECT_EQ(again.EditHeaderFooter->text(), QStringLiteral("Foot"));
    auto s = THeaderFooterForm::OpenSettings();
    EXPECT_TRUE(s->fileName().contains(QStringLiteral("Tenvald")));
}
