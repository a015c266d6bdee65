// Edit masks, the typing rule and popup placement of the grid's in-place editor.
#include <QLocale>
#include <gtest/gtest.h>

#include "display/KVRDataGridEditing.h"
#include "model/DataFields.h"

// The classic mask spells its separators as / and : under every locale here, and the local ones
// show up only in the Qt form: for a de_DE date, "!90/90/0000" becomes "09.09.9999". The trailing
// >LL takes the AM/PM letters, so en_US times have it and en_GB times do not.
TEST(GridMasks, ClassicMasksAndTheirQtFormsUnderLocales) {
    struct Case { const char* locale; int type; const char* classic; const char* qt; };
    // Short date and long time formats as Qt 6.4 gives them for each locale.
    const Case cases[] = {
        {"en_US", ftDate, "!90/90/0000;1;_", "09/09/9999;_"},
        {"en_US", ftTime, "!90:00:99\\ >LL;1;_", "09:99:00 >AA;_"},
        {"en_US", ftDateTime, "!90/90/0000\\ 90:00:00>LL;1;_", "09/09/9999 09:99:99>AA;_"},
        {"en_GB", ftDate, "!90/90/0000;1;_", "09/09/9999;_"},
        {"en_GB", ftTime, "!90:00:99;1;_", "09:99:00;_"},
        {"en_GB", ftDateTime, "!90/90/0000\\ 90:00:00;1;_", "09/09/9999 09:99:99;_"},
        {"de_DE", ftDate, "!90/90/0000;1;_", "09.09.9999;_"},
        {"de_DE", ftString, "", ""},
    };
    for (const Case& c : cases) {
        // A default-constructed QLocale copies the current default, so it has to be taken before
        // setDefault replaces it.
        const QLocale saved;
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(ClassicEditMask(c.type, ShortDateFormat(), LongTimeFormat()), QString::fromLatin1(c.classic))
            << c.locale << " " << c.type;
        // No formats are passed here, so the result depends on the default locale set above.
        EXPECT_EQ(EditMaskFor(c.type), QString::fromLatin1(c.qt)) << c.locale << " " << c.type;
        // The default locale is process-wide and would leak into later cases and tests. The checks
        // are EXPECT, not ASSERT, so a failing case still gets here.
        QLocale::setDefault(saved);
    }
}

// Formats are passed in directly, so the default locale plays no part. A format with no mask gives
// an empty string in both forms, and a date-time is empty as soon as its date part is, even though
// HH:mm:ss alone has a mask.
TEST(GridMasks, FormatsTheFixedMaskCannotExpress) {
    struct Case { const char* shortDate; const char* longTime; int type; const char* classic; const char* qt; };
    const Case cases[] = {
        {"dd/MMM/yyyy", "HH:mm:ss", ftDate, "!90/LLL/0000;1;_", "09/AAA/9999;_"},
        {"dd-MMM-yyyy", "HH:mm:ss", ftDate, "!90/LLL/0000;1;_", "09-AAA-9999;_"},
        {"dd MMMM yyyy", "HH:mm:ss", ftDate, "", ""},
        {"yyyy-MM-dd", "HH:mm:ss", ftDate, "", ""},
        {"yyyy-MM-dd", "HH:mm:ss", ftDateTime, "", ""},
        {"M/d/yyyy", "h:mm:ss AP", ftTime, "!90:00:99\\ >LL;1;_", "09:99:00 >AA;_"},
        {"M/d/yyyy", "HH.mm.ss", ftTime, "!90:00:99;1;_", "09.99.00;_"},
    };
    for (const Case& c : cases) {
        const QString sd = QString::fromLatin1(c.shortDate), lt = QString::fromLatin1(c.longTime);
        EXPECT_EQ(ClassicEditMask(c.type, sd, lt), QString::fromLatin1(c.classic)) << c.shortDate;
        EXPECT_EQ(EditMaskFor(c.type, sd, lt), QString::fromLatin1(c.qt)) << c.shortDate;
    }
}

TEST(GridMasks, TranslatorCases) {
    struct Case { const char* classic; const char* qt; };
    // The digit codes swap meaning: a required digit is 0 in the classic mask and 9 in Qt's, so
    // "9#0" turns into "0#9". H and d are plain text in a classic mask but codes in Qt's, hence
    // the added backslashes. The middle field of "LlAaCc;0;_" is dropped and the blank character
    // kept.
    const Case cases[] = {
        {"LlAaCc;0;_", "AaNnXx;_"}, {"<>L", "!A"}, {">L<l", ">A<a"}, {"!00", "99"},
        {"9#0", "0#9"}, {"\\N0", "\\N9"}, {"Hd0", "\\H\\d9"}, {"0_0", "9 9"}, {"00", "99"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TranslateEditMask(QString::fromLatin1(c.classic)), QString::fromLatin1(c.qt)) << c.classic;
}

namespace {
// Types each key of Keys into an empty editor (caret at the end) and returns the text.
QString TypeAll(const QString& keys, int type, bool pick = false, const QStringList& values = {}) {
    TTypingState s;
    for (QChar k : keys) {
        // A refused key also counts as consumed, with the text unchanged: the "a" of "12a" leaves
        // "12". Were it not consumed, the branch below would insert it.
        const TTypingResult r = ApplyTypingRule(k, s, type, pick, values);
        if (r.Consumed) {
            s.Text = r.Text;
            s.Caret = r.SelStart + r.SelLength;
            s.SelStart = r.SelStart;
            s.SelLength = r.SelLength;
        } else {
            // Stands in for the editor's own handling, but inserts at the caret without replacing
            // a selection.
            s.Text.insert(s.Caret, k);
            ++s.Caret;
        }
    }
    return s.Text;
}
} // namespace

TEST(GridTyping, NumericFilteringAndPickListCompletion) {
    EXPECT_EQ(TypeAll("12a", ftInteger), "12");
    EXPECT_EQ(TypeAll("-1,5", ftFloat), "-1,5");
    EXPECT_EQ(TypeAll("x1.5e", ftCurrency), "1.5");
    EXPECT_EQ(TypeAll("abc", ftString), "abc");
    const QStringList values{"Elk", "Emu", "Fox"};
    TTypingState s;
    // Matching ignores case and the text takes the list's spelling. The completed tail "lk" stays
    // selected so that the next key can overwrite it.
    TTypingResult r = ApplyTypingRule(QLatin1Char('e'), s, ftString, true, values);
    EXPECT_EQ(r.Text, "Elk");
    EXPECT_EQ(r.SelStart, 1);
    EXPECT_EQ(r.SelLength, 2);
    EXPECT_EQ(r.PickIndex, 0);
    // The state left by the completion above: typing m replaces the selected "lk", and "Em" now
    // matches Emu.
    s = {"Elk", 1, 1, 2, false};
    r = ApplyTypingRule(QLatin1Char('m'), s, ftString, true, values);
    EXPECT_EQ(r.Text, "Emu");
    EXPECT_EQ(r.PickIndex, 1);
    // Fox contains an x but does not start with one, so nothing is completed and the key stands
    // alone.
    r = ApplyTypingRule(QLatin1Char('x'), TTypingState{}, ftString, true, values);
    EXPECT_EQ(r.Text, "x");
    EXPECT_EQ(r.PickIndex, -1);
    // A masked editor past its start handles the key itself.
    EXPECT_FALSE(ApplyTypingRule(QLatin1Char('1'), TTypingState{"1_/__", 1, 1, 1, true}, ftDate, false, {}).Consumed);
    // Backspace past the start is the editor's own.
    EXPECT_FALSE(ApplyTypingRule(QChar(8), TTypingState{"12", 2, 0, 0, false}, ftInteger, false, {}).Consumed);
}

TEST(GridPopup, PlacementRule) {
    struct Case { QRect button; QSize popup; int mainHeight, fixedHeight, screenWidth; QPoint expected; };
    // Left is the button's right edge less the popup width: 300 + 13 - 176 = 137. The second case
    // would end at 717 + 153 = 870, past 800, so its top is 700 - 153 = 547. Past the screen's
    // right edge the popup stops 10 pixels short, 1280 - 176 - 10 = 1094, and a negative left
    // becomes 10.
    const Case cases[] = {
        {{300, 100, 13, 17}, {176, 153}, 800, 20, 1280, {137, 117}},  // below, right edges aligned
        {{300, 700, 13, 17}, {176, 153}, 800, 20, 1280, {137, 547}},  // above when it would pass the window
        {{300, 100, 13, 17}, {176, 153}, 200, 120, 1280, {137, 120}}, // not above the fixed rows
        {{1300, 100, 13, 17}, {176, 153}, 800, 20, 1280, {1094, 117}}, // past the screen's right edge
        {{100, 100, 13, 17}, {176, 153}, 800, 20, 1280, {10, 117}},   // negative left
    };
    for (const Case& c : cases)
        EXPECT_EQ(PopupPosition(c.button, c.popup, c.mainHeight, c.fixedHeight, c.screenWidth), c.expected)
            << c.button.x() << "," << c.button.y();
}
