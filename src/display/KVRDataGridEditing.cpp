/*
 * Turns a column type and the system's date and time formats into a Qt input mask, decides what
 * one keystroke does to an editor's text, and places a popup next to a button. For masks,
 * EditMaskFor has ClassicEditMask pick a fixed pattern and TranslateEditMask rewrite it character
 * by character with the separators found in the formats. No state is kept between calls, and the
 * typing rule hands back a result for the editor to apply instead of changing the editor itself.
 */
#include "display/KVRDataGridEditing.h"

#include "model/DataFields.h"

namespace {
// Characters Qt reads as mask characters, which a literal must escape.
bool IsQtMaskChar(QChar ch) {
    static const QString special = QStringLiteral("AaNnXx90Dd#HhBb><!\\[]{}");
    return special.contains(ch);
}

// Only the first separator counts: "dd.MM.yyyy" yields ".", which then stands for every "/" of the
// mask. A format of nothing but letters and spaces yields the fallback.
QChar FirstSeparator(const QString& format, QChar fallback) {
    for (QChar ch : format)
        if (!ch.isLetter() && !ch.isSpace()) return ch;
    return fallback;
}

bool HasAmPm(const QString& format) { return format.contains(QLatin1String("ap"), Qt::CaseInsensitive); }
} // namespace

QString TranslateEditMask(const QString& Classic, QChar DateSeparator, QChar TimeSeparator) {
    QString mask = Classic;
    QString blank;
    // The tail: ";save-literals;blank" or ";save-literals".
    const QStringList parts = Classic.split(QLatin1Char(';'));
    if (parts.size() >= 2) {
        // The middle part is never read, so ";0;_" and ";1;_" give the same mask.
        mask = parts[0];
        if (parts.size() >= 3 && !parts[2].isEmpty()) blank = parts[2].left(1);
    }
    auto literal = [](QChar ch) { return IsQtMaskChar(ch) ? QString(QLatin1Char('\\')) + ch : QString(ch); };
    QString out;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar ch = mask[i];
        // Characters outside Latin-1 become 0 here, so they reach the default branch and are kept
        // as literals.
        const char c = ch.toLatin1();
        if (c == '\\' && i + 1 < mask.size()) {
            out += literal(mask[++i]);
            continue;
        }
        // Tested before the switch, which would otherwise pass "<" and ">" through as two separate
        // case switches.
        if (c == '<' && i + 1 < mask.size() && mask[i + 1] == QLatin1Char('>')) {
            out += QLatin1Char('!');
            ++i;
            continue;
        }
        switch (c) {
        case '!': break; // trims leading blanks in the classic notation; Qt has no such flag
        case '0': out += QLatin1Char('9'); break;
        case '9': out += QLatin1Char('0'); break;
        case 'L': out += QLatin1Char('A'); break;
        case 'l': out += QLatin1Char('a'); break;
        case 'A': out += QLatin1Char('N'); break;
        case 'a': out += QLatin1Char('n'); break;
        case 'C': out += QLatin1Char('X'); break;
        case 'c': out += QLatin1Char('x'); break;
        case '#':
        case '>':
        case '<': out += ch; break;
        case '/': out += literal(DateSeparator); break;
        case ':': out += literal(TimeSeparator); break;
        case '_': out += QLatin1Char(' '); break;
        default: out += literal(ch); break;
        }
    }
    if (!blank.isEmpty()) out += QLatin1Char(';') + blank;
    return out;
}

QString ClassicEditMask(int FieldType, const QString& ShortDate, const QString& LongTime) {
    const bool ampm = HasAmPm(LongTime);
    // Decided before the date format is looked at, so a year-first date format still leaves time
    // columns with a mask.
    if (FieldType == ftTime) return ampm ? QStringLiteral("!90:00:99\\ >LL;1;_") : QStringLiteral("!90:00:99;1;_");
    if (FieldType != ftDate && FieldType != ftDateTime) return QString();
    const QString lower = ShortDate.toLower();
    // A year-first format does not fit the fixed day-month-year mask, nor does a
    // month written out in full.
    if (lower.contains(QLatin1String("mmmm")) || lower.trimmed().startsWith(QLatin1Char('y'))) return QString();
    const QString part = lower.contains(QLatin1String("mmm")) ? QStringLiteral("!90/LLL/0000") : QStringLiteral("!90/90/0000");
    if (FieldType == ftDate) return part + QStringLiteral(";1;_");
    return part + (ampm ? QStringLiteral("\\ 90:00:00>LL;1;_") : QStringLiteral("\\ 90:00:00;1;_"));
}

// For a date column under "dd.MM.yyyy", the classic "!90/90/0000;1;_" becomes "09.09.9999;_": the
// "!" goes, 0 and 9 swap, and each "/" turns into ".".
QString EditMaskFor(int FieldType, const QString& ShortDate, const QString& LongTime) {
    const QString classic = ClassicEditMask(FieldType, ShortDate, LongTime);
    if (classic.isEmpty()) return QString();
    return TranslateEditMask(classic, FirstSeparator(ShortDate, QLatin1Char('/')),
                             FirstSeparator(LongTime, QLatin1Char(':')));
}

QString EditMaskFor(int FieldType) { return EditMaskFor(FieldType, ShortDateFormat(), LongTimeFormat()); }

bool IsNumericType(int t) { return IsNumberFieldType(t); }

// Relies on the numeric order of the field type constants; a type inserted inside either range
// becomes editable.
bool IsEditableType(int t) { return (t >= ftString && t <= ftCurrency) || (t >= ftDate && t <= ftDateTime); }

TTypingResult ApplyTypingRule(QChar Key, const TTypingState& State, int FieldType, bool PickList,
                              const QStringList& Values) {
    TTypingResult result;
    result.Text = State.Text;
    result.SelStart = State.Caret;
    const bool backspace = Key == QChar(8);
    // With a mask, only a key typed at caret 0 over at most one selected character is ruled on
    // here; otherwise the editor keeps control.
    if (State.HasMask && (State.Caret > 0 || State.SelLength > 1)) return result;
    QString text = State.Text;
    int caret = State.Caret;
    if (backspace) {
        if (State.SelLength > 0) {
            text.remove(State.SelStart, State.SelLength);
            caret = State.SelStart;
        } else if (caret > 0) {
            text.remove(caret - 1, 1);
            --caret;
        }
    } else {
        if (IsNumericType(FieldType) && !Key.isDigit() && Key != QLatin1Char(',') && Key != QLatin1Char('-') &&
            Key != QLatin1Char('.')) {
            // Consumed with text and selection unchanged, so the editor does not insert the
            // character. This filters single characters only and does not check that the whole
            // text is a number.
            result.Consumed = true; // dropped
            result.SelStart = State.SelStart;
            result.SelLength = State.SelLength;
            return result;
        }
        if (State.SelLength > 0) {
            text.remove(State.SelStart, State.SelLength);
            caret = State.SelStart;
        }
        text.insert(caret, Key);
        ++caret;
    }
    // Consumed stays false and the result still holds the original text, so the editor carries out
    // the deletion itself.
    if (text.isEmpty() || (backspace && State.Caret > 0)) return result;
    result.Consumed = true;
    if (!PickList) {
        result.Text = text;
        result.SelStart = caret;
        return result;
    }
    for (int i = 0; i < Values.size(); ++i)
        if (Values[i].startsWith(text, Qt::CaseInsensitive)) {
            // The first match wins and brings its own letter case. With "River" and "Road", typing
            // "o" while "iver" is selected makes "Ro", which completes to "Road" with "ad"
            // selected, so the next key replaces the proposed ending.
            result.Text = Values[i];
            result.SelStart = int(text.size());
            result.SelLength = int(Values[i].size() - text.size());
            result.PickIndex = i;
            return result;
        }
    result.Text = text;
    result.SelStart = int(text.size());
    return result;
}

QPoint PopupPosition(const QRect& Button, const QSize& Popup, int MainWindowHeight, int FixedRowsHeight,
                     int ScreenWidth) {
    // Computed from x and width because QRect::right() is one pixel less.
    const int right = Button.x() + Button.width();
    const int bottom = Button.y() + Button.height();
    int x = right - Popup.width();
    int y = bottom;
    // Flips above the button when there is no room below: a button at y 500, 20 high, with a 200
    // high popup in a 700 high window reaches 720, past 695, so y becomes 300.
    if (y + Popup.height() > MainWindowHeight - 5) y = Button.y() - Popup.height();
    if (y < FixedRowsHeight) y = FixedRowsHeight;
    if (right > ScreenWidth) x = ScreenWidth - Popup.width() - 10;
    // Comes last so that a popup too wide for the screen still shows its left edge.
    if (x < 0) x = 10;
    return {x, y};
}
