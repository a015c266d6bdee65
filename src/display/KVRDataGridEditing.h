#pragma once
// What the attribute grid's in-place editor decides without a window: the edit
// mask of a column type under the system's date and time formats (written in
// the classic mask notation and translated to Qt's), the typing rule of numeric
// and pick-list columns, and where the popup editor goes.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

// Translates a mask in the classic notation ("!90/LLL/0000;1;_") to a Qt input
// mask. 0 and 9 trade places (required and optional digit), L/l letters become
// A/a, A/a alphanumerics N/n, C/c any character X/x; "<>" (case conversion off)
// becomes "!", the classic "!" (trim leading blanks) is dropped; "/" and ":" become
// the given date and time separators; a literal that Qt would read as a mask
// character is escaped; the ";1;_" or ";0;_" tail becomes ";_".
QString TranslateEditMask(const QString& Classic, QChar DateSeparator = QLatin1Char('/'),
                          QChar TimeSeparator = QLatin1Char(':'));

// The classic mask of a column type under the given short date and long time
// formats (Qt's format tokens); empty for no mask.
QString ClassicEditMask(int FieldType, const QString& ShortDate, const QString& LongTime);
// The Qt input mask of a column type under the system's formats; empty for none.
QString EditMaskFor(int FieldType);
QString EditMaskFor(int FieldType, const QString& ShortDate, const QString& LongTime);

// One typed key in the in-place editor: Backspace is QChar(8).
struct TTypingState {
    QString Text;
    int Caret = 0;       // caret position
    int SelStart = 0;    // selection (SelLength 0: none)
    int SelLength = 0;
    bool HasMask = false;
};
struct TTypingResult {
    bool Consumed = false; // the rule decided; otherwise the editor handles the key itself
    QString Text;
    int SelStart = 0;
    int SelLength = 0;
    int PickIndex = -1;    // the value-list item completed to, -1 for none
};
TTypingResult ApplyTypingRule(QChar Key, const TTypingState& State, int FieldType, bool PickList,
                              const QStringList& Values);
// Column types whose typing is limited to digits, ",", "-" and ".".
bool IsNumericType(int FieldType);
// Column types that can be edited in place.
bool IsEditableType(int FieldType);

// The popup's top-left in screen coordinates for the current cell's edit button.
QPoint PopupPosition(const QRect& Button, const QSize& Popup, int MainWindowHeight, int FixedRowsHeight,
                     int ScreenWidth);
