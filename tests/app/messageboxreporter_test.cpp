// The program's message-box reporter: each question shows the buttons its set
// names, a click on one gives its answer, and Escape gives the safe one.
#include <gtest/gtest.h>

#include "app/ui/MessageBoxReporter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace {

// What the box showed, and the answer given by pressing a button (or a key).
struct TBoxSeen {
    QMessageBox::StandardButtons Buttons;
    QMessageBox::StandardButton Default = QMessageBox::NoButton;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    TQuestionAnswer Answer = TQuestionAnswer::qaYes;
};

// Asks the question and, once the box is up, clicks the button `press` on its
// drawn spot, or presses Escape when `press` is NoButton.
TBoxSeen Ask(TQuestionButtons set, TQuestionAnswer def, QMessageBox::StandardButton press,
             TMessageKind kind = TMessageKind::mkConfirmation) {
    TBoxSeen seen;
    bool found = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        found = true;
        seen.Buttons = box->standardButtons();
        if (auto* d = box->defaultButton()) seen.Default = box->standardButton(d);
        seen.Icon = box->icon();
        if (press == QMessageBox::NoButton) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (QAbstractButton* b = box->button(press)) {
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        }
    });
    TMessageBoxReporter reporter;
    seen.Answer = reporter.AskButtons(QStringLiteral("Go on?"), set, def, kind);
    EXPECT_TRUE(found) << "no message box came up";
    return seen;
}

} // namespace

TEST(MessageBoxReporter, QuestionsShowTheButtonsOfTheirSet) {
    using A = TQuestionAnswer;
    using B = QMessageBox;
    struct TCase {
        TQuestionButtons Set;
        QMessageBox::StandardButtons Shown;
        A Default;
        B::StandardButton DefaultShown;
        B::StandardButton Press;
        A Answer;
        A EscapeAnswer;
    };
    const TCase cases[] = {
        {TQuestionButtons::qbYesNo, B::Yes | B::No, A::qaNo, B::No, B::Yes, A::qaYes, A::qaNo},
        {TQuestionButtons::qbOKCancel, B::Ok | B::Cancel, A::qaCancel, B::Cancel, B::Ok, A::qaOK, A::qaCancel},
        {TQuestionButtons::qbOKRetry, B::Ok | B::Retry, A::qaRetry, B::Retry, B::Ok, A::qaOK, A::qaRetry},
        {TQuestionButtons::qbOKRetry, B::Ok | B::Retry, A::qaOK, B::Ok, B::Retry, A::qaRetry, A::qaRetry},
        {TQuestionButtons::qbRetryCancel, B::Retry | B::Cancel, A::qaCancel, B::Cancel, B::Retry, A::qaRetry,
         A::qaCancel},
        {TQuestionButtons::qbYesNoCancel, B::Yes | B::No | B::Cancel, A::qaYes, B::Yes, B::No, A::qaNo, A::qaCancel},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.Set));
        const TBoxSeen clicked = Ask(c.Set, c.Default, c.Press);
        EXPECT_EQ(clicked.Buttons, c.Shown);
        EXPECT_EQ(clicked.Default, c.DefaultShown);
        EXPECT_EQ(clicked.Answer, c.Answer);
        EXPECT_EQ(Ask(c.Set, c.Default, QMessageBox::NoButton).Answer, c.EscapeAnswer);
    }
}

TEST(MessageBoxReporter, QuestionsCarryTheIconOfTheirKind) {
    EXPECT_EQ(Ask(TQuestionButtons::qbYesNo, TQuestionAnswer::qaNo, QMessageBox::No).Icon, QMessageBox::Question);
    const TBoxSeen error = Ask(TQuestionButtons::qbRetryCancel, TQuestionAnswer::qaCancel, QMessageBox::Cancel,
                               TMessageKind::mkError);
    EXPECT_EQ(error.Icon, QMessageBox::Critical);
    EXPECT_EQ(error.Answer, TQuestionAnswer::qaCancel);
    // The Yes/No shortcut keeps its meaning: true is Yes.
    QTimer::singleShot(0, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    TMessageBoxReporter reporter;
    EXPECT_TRUE(reporter.Ask(QStringLiteral("Sure?")));
}
