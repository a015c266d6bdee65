#pragma once
// Enter in a dialog presses one chosen button (an analysis dialog's
// "Calc&ulate").
class QPushButton;

// From the next time the button is shown on, Enter and the keypad's Enter
// anywhere in its dialog press the button while it is enabled and do nothing
// while it is disabled; only a control that uses Enter itself (a multi-line
// text, an open cell editor or drop-down list) keeps it. The button is drawn as
// the dialog's default. The dialog's other push buttons never take Enter, also
// when they have the focus: Enter never opens Help, closes the dialog or runs
// a side button (Space still presses a focused button). Windows the dialog
// owns (results windows, sub-dialogs) keep their own keys. While the button is
// hidden (a dialog shown in another mode) the dialog handles Enter as usual.
// Set up again at every show, so buttons added later are covered as well.
void SetEnterButton(QPushButton* button);
