/*
 * Replaces the form controls of an HTML page with links that draw them as text, while their state
 * lives in a vector of THelpFormControl. RenderFormControls scans the page and fills the vector; a
 * control's index goes into its link, and FormControlIndex gets it back for ClickFormControl. A
 * click updates the vector and reports the indexes to redraw, for which FormControlMarkup gives
 * new markup. SubmittedFormValues collects a form's values from the same vector. The order of the
 * vector must therefore stay as rendered.
 */
#include "helpviewer/HelpForms.h"

#include <algorithm>

#include "helpviewer/HelpLinks.h"

namespace {
// Longest text a field shows and widest a field is drawn, in characters.
constexpr int kMaxShown = 60;
constexpr int kMaxSize = 60;

const QChar kNbsp(0x00A0);

// Decodes in a single pass and does not scan its own output again, so "&amp;lt;" becomes "&lt;"
// and not "<".
QString DecodeEntities(const QString& text) {
    if (!text.contains(u'&')) return text;
    static const QMap<QString, QString> named = {
        {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QString(kNbsp)},
    };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype semi = text[i] == u'&' ? text.indexOf(u';', i + 1) : -1;
        // An ampersand counts as the start of an entity only if a semicolon follows within 10
        // characters; otherwise it is plain text.
        if (semi < 0 || semi - i > 10) {
            out += text[i];
            continue;
        }
        const QString name = text.mid(i + 1, semi - i - 1);
        bool ok = false;
        uint code = 0;
        if (name.startsWith(u"#x", Qt::CaseInsensitive))
            code = name.mid(2).toUInt(&ok, 16);
        else if (name.startsWith(u'#'))
            code = name.mid(1).toUInt(&ok, 10);
        // Code 0 and codes beyond the Unicode range are refused and end up as literal text. Both
        // "&#65;" and "&#x41;" give "A".
        if (ok && code > 0 && code <= 0x10FFFF) {
            const char32_t c = char32_t(code);
            out += QString::fromUcs4(&c, 1);
        } else if (named.contains(name.toLower())) {
            out += named.value(name.toLower());
        } else {
            // Only the ampersand is copied here; the loop then goes on with the next character, so
            // an unknown entity appears as written.
            out += text[i];
            continue;
        }
        i = semi;
    }
    return out;
}

// The text between tags, entities decoded and white space collapsed.
QString PlainText(const QString& html) {
    // Tags are removed before entities are decoded, so "&lt;b&gt;" survives as the visible text
    // "<b>".
    QString text;
    bool inTag = false;
    for (QChar c : html) {
        if (c == u'<') inTag = true;
        else if (c == u'>') inTag = false;
        else if (!inTag) text += c;
    }
    return DecodeEntities(text).simplified();
}

// The end of the tag that starts at open: the '>' outside quotes, or -1.
qsizetype TagEnd(const QString& html, qsizetype open) {
    // Holds the quote character that is open, null outside quotes. In <input value="a>b"> the
    // first ">" is skipped and the last one is returned. A quote left open gives -1.
    QChar quote;
    for (qsizetype i = open + 1; i < html.size(); ++i) {
        const QChar c = html[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            // Only a quote that opens an attribute value counts.
            if (i > 0 && (html[i - 1] == u'=' || html[i - 1].isSpace())) quote = c;
        } else if (c == u'>') {
            return i;
        }
    }
    return -1;
}

// The slash stays part of the name: "</FORM>" gives "/form". A "<" followed by a space or a sign
// gives an empty name, by which the caller tells it from a tag.
QString TagName(const QString& html, qsizetype open) {
    qsizetype i = open + 1;
    const qsizetype start = i;
    if (i < html.size() && html[i] == u'/') ++i;
    while (i < html.size() && (html[i].isLetterOrNumber())) ++i;
    return html.mid(start, i - start).toLower();
}

// The position of the closing tag "</name" from from on, or -1.
qsizetype ClosingTag(const QString& html, const QString& name, qsizetype from) {
    return html.indexOf(QStringLiteral("</") + name, from, Qt::CaseInsensitive);
}

THelpFormControl InputControl(const QMap<QString, QString>& a, int form) {
    THelpFormControl c;
    c.Form = form;
    c.Name = DecodeEntities(a.value(QStringLiteral("name")));
    c.Value = DecodeEntities(a.value(QStringLiteral("value")));
    c.ClickText = DecodeEntities(a.value(QStringLiteral("onclick")));
    // These attributes count by being present, whatever their value.
    c.Checked = a.contains(QStringLiteral("checked"));
    c.Disabled = a.contains(QStringLiteral("disabled"));
    const QString type = a.value(QStringLiteral("type")).trimmed().toLower();
    if (type == u"checkbox") {
        c.Kind = fcCheckBox;
    } else if (type == u"radio") {
        c.Kind = fcRadio;
    } else if (type == u"hidden") {
        c.Kind = fcHidden;
    } else if (type == u"submit" || type == u"reset" || type == u"button" || type == u"image") {
        c.Kind = fcButton;
        c.Role = type == u"reset" ? brReset : type == u"button" ? brNone : brSubmit;
        c.Caption = c.Value;
        // An image button takes its caption from alt, and like a submit button it submits the
        // form. An empty caption is then replaced by the role's default, except for a plain
        // button.
        if (type == u"image") c.Caption = DecodeEntities(a.value(QStringLiteral("alt")));
        if (c.Caption.isEmpty()) c.Caption = c.Role == brReset ? QStringLiteral("Reset") : c.Role == brSubmit ? QStringLiteral("Submit") : QString();
    } else {
        // A missing or unknown type ends here as a text field.
        c.Kind = fcText;
        c.Password = type == u"password";
        bool ok = false;
        const int size = a.value(QStringLiteral("size")).trimmed().toInt(&ok);
        // A size that is no positive number keeps the default of the control; a larger one than
        // kMaxSize is cut to it.
        if (ok && size > 0) c.Size = std::min(size, kMaxSize);
    }
    return c;
}

// Taken once while rendering, before the user can change anything; a reset button later restores
// these values.
void KeepInitialState(THelpFormControl& c) {
    c.InitialValue = c.Value;
    c.InitialChecked = c.Checked;
    c.InitialSelected = c.Selected;
}

// Blanks and control characters become no-break spaces, since HTML would otherwise collapse runs
// of them and wrap lines inside a control. A text of more than 60 characters is cut to 59 plus an
// ellipsis.
QString Shown(QString text) {
    for (QChar& ch : text)
        if (ch.unicode() < 32 || ch == u' ') ch = kNbsp;
    if (text.size() > kMaxShown) text = text.left(kMaxShown - 1) + QChar(0x2026);
    return text;
}
}  // namespace

QString FormControlHref(int index) { return QString::fromUtf16(kFormControlScheme) + u':' + QString::number(index); }

// The reverse of FormControlHref; -1 for links of another scheme and for anything but a
// non-negative number after the colon.
int FormControlIndex(const QString& link) {
    const QString prefix = QString::fromUtf16(kFormControlScheme) + u':';
    if (!link.startsWith(prefix)) return -1;
    bool ok = false;
    const int index = link.mid(prefix.size()).toInt(&ok);
    return ok && index >= 0 ? index : -1;
}

QString FormControlText(const THelpFormControl& c) {
    switch (c.Kind) {
    case fcCheckBox:
        return QString(QChar(c.Checked ? 0x2611 : 0x2610));
    case fcRadio:
        return QString(QChar(c.Checked ? 0x25C9 : 0x25CB));
    case fcButton:
        return kNbsp + Shown(c.Caption) + kNbsp;
    case fcText:
    case fcTextArea: {
        // A password shows one bullet for each character of the value, which keeps the value
        // itself out of the page.
        QString text = c.Password ? QString(c.Value.size(), QChar(0x2022)) : Shown(c.Value);
        const int width = c.Kind == fcTextArea ? kMaxSize / 2 : c.Size;
        // Short values are padded to the field's width: "abc" in a field of size 20 gets 17
        // no-break spaces, plus one at either edge.
        if (text.size() < width) text += QString(width - text.size(), kNbsp);
        return kNbsp + text + kNbsp;
    }
    case fcSelect:
        // A selection index outside the list gives an empty string, so a list without options
        // still draws its arrow.
        return kNbsp + Shown(c.Options.value(c.Selected)) + kNbsp + QChar(0x25BE) + kNbsp;
    case fcHidden:
        break;
    }
    return {};
}

// A hidden control has no markup but still takes up an index. A disabled one is a span without a
// link, so it cannot be clicked.
QString FormControlMarkup(const THelpFormControl& c, int index) {
    if (c.Kind == fcHidden) return {};
    const QString text = FormControlText(c).toHtmlEscaped();
    if (c.Disabled) return QStringLiteral("<span style=\"color:#808080\">") + text + QStringLiteral("</span>");
    QString style = QStringLiteral("color:#000000; text-decoration:none");
    if (c.Kind == fcButton)
        style += QStringLiteral("; background-color:#d4d0c8");
    else if (c.Kind == fcText || c.Kind == fcTextArea || c.Kind == fcSelect)
        style += QStringLiteral("; background-color:#ececec; text-decoration:underline");
    // The three texts are filled in by one arg call, so a "%1" typed into a field is not taken for
    // a placeholder.
    return QStringLiteral("<a href=\"%1\" style=\"%2\">%3</a>").arg(FormControlHref(index), style, text);
}

THelpPageForms RenderFormControls(const QString& html) {
    THelpPageForms page;
    int forms = 0;
    // The number of the form being scanned, -1 outside of one. Forms are numbered from 0 in page
    // order, which is how controls are later matched to their form.
    int form = -1;
    qsizetype last = 0;
    // Copies the page text since the last control, then adds the markup, and sets last behind the
    // replaced tag. The index is the vector's size before the control is added, so the markup must
    // be made before push_back.
    auto place = [&page, &html, &last](qsizetype start, qsizetype end, THelpFormControl control) {
        KeepInitialState(control);
        page.Html += QStringView(html).mid(last, start - last);
        page.Html += FormControlMarkup(control, int(page.Controls.size()));
        page.Controls.push_back(std::move(control));
        last = end;
    };
    for (qsizetype open = html.indexOf(u'<'); open >= 0 && open < html.size(); open = html.indexOf(u'<', open + 1)) {
        if (QStringView(html).mid(open, 4) == u"<!--") {
            const qsizetype close = html.indexOf(QStringLiteral("-->"), open + 4);
            if (close < 0) break;
            // Set to the final ">" of the comment; the loop step goes on behind it. Controls
            // inside comments are thus left alone.
            open = close + 2;
            continue;
        }
        const QString name = TagName(html, open);
        if (name.isEmpty() || name == u"/") continue;  // a "<" in the text
        const qsizetype end = TagEnd(html, open);
        if (end < 0) break;
        // The content of scripts and styles is skipped, so a tag written in a script string does
        // not turn into a control.
        if (name == u"script" || name == u"style") {
            const qsizetype close = ClosingTag(html, name, end);
            if (close < 0) break;
            open = close;
            continue;
        }
        if (name == u"form") {
            form = forms++;
        } else if (name == u"/form") {
            form = -1;
        } else if (name == u"input") {
            place(open, end + 1, InputControl(HtmlTagAttributes(html.mid(open, end - open + 1)), form));
        } else if (name == u"button" || name == u"textarea" || name == u"select") {
            const QMap<QString, QString> a = HtmlTagAttributes(html.mid(open, end - open + 1));
            const qsizetype close = ClosingTag(html, name, end + 1);
            const qsizetype closeEnd = close < 0 ? -1 : html.indexOf(u'>', close);
            // Without a closing tag the control takes in the rest of the page.
            const qsizetype after = closeEnd < 0 ? html.size() : closeEnd + 1;
            const QString inner = html.mid(end + 1, (close < 0 ? html.size() : close) - end - 1);
            THelpFormControl c;
            c.Form = form;
            c.Name = DecodeEntities(a.value(QStringLiteral("name")));
            c.ClickText = DecodeEntities(a.value(QStringLiteral("onclick")));
            c.Disabled = a.contains(QStringLiteral("disabled"));
            if (name == u"button") {
                c.Kind = fcButton;
                const QString type = a.value(QStringLiteral("type")).trimmed().toLower();
                c.Role = type == u"reset" ? brReset : type == u"button" ? brNone : brSubmit;
                c.Value = DecodeEntities(a.value(QStringLiteral("value")));
                c.Caption = PlainText(inner);
            } else if (name == u"textarea") {
                c.Kind = fcTextArea;
                QString text = DecodeEntities(inner);
                // HTML ignores one line end right after the opening textarea tag, so it is not
                // part of the value.
                if (text.startsWith(u"\r\n")) text.remove(0, 2);
                else if (text.startsWith(u'\n')) text.remove(0, 1);
                c.Value = text;
            } else {
                c.Kind = fcSelect;
                qsizetype at = inner.indexOf(QStringLiteral("<option"), 0, Qt::CaseInsensitive);
                while (at >= 0) {
                    const qsizetype tagEnd = TagEnd(inner, at);
                    if (tagEnd < 0) break;
                    const QMap<QString, QString> o = HtmlTagAttributes(inner.mid(at, tagEnd - at + 1));
                    qsizetype next = inner.indexOf(QStringLiteral("<option"), tagEnd, Qt::CaseInsensitive);
                    // An option's text ends at the next "<", be it its own closing tag or the next
                    // option, so the closing tag may be left out.
                    qsizetype textEnd = inner.indexOf(u'<', tagEnd);
                    if (textEnd < 0) textEnd = inner.size();
                    const QString text = PlainText(inner.mid(tagEnd + 1, textEnd - tagEnd - 1));
                    c.Options << text;
                    // An option without a value attribute submits its text.
                    c.OptionValues << (o.contains(QStringLiteral("value")) ? DecodeEntities(o.value(QStringLiteral("value"))) : text);
                    // The option marked selected is chosen, else the first.
                    if (o.contains(QStringLiteral("selected")) || c.Selected < 0) c.Selected = int(c.Options.size()) - 1;
                    at = next;
                }
            }
            place(open, after, std::move(c));
            // The loop step resumes right behind the closing tag, so tags inside the element are
            // not rendered a second time.
            open = after - 1;
            continue;
        }
        open = end;
    }
    // Nothing was copied to page.Html yet in this case, so the page is returned unchanged.
    if (page.Controls.empty()) {
        page.Html = html;
        return page;
    }
    page.Html += QStringView(html).mid(last);
    return page;
}

// Call it after ClickFormControl: for "display" the message tells the state the control has now. A
// radio button is always checked after a click, so it needs no second wording. Other click texts
// are returned as they stand.
QString FormControlMessage(const THelpFormControl& c) {
    if (c.ClickText.isEmpty() || c.Disabled) return {};
    if (c.ClickText != u"display") return c.ClickText;
    if (c.Kind == fcCheckBox) return c.Name + QStringLiteral(" is ") + (c.Checked ? QStringLiteral("checked") : QStringLiteral("unchecked"));
    if (c.Kind == fcRadio) return c.Name + QStringLiteral(" is checked");
    return {};
}

THelpControlClick ClickFormControl(std::vector<THelpFormControl>& controls, int index) {
    THelpControlClick click;
    if (index < 0 || index >= int(controls.size())) return click;
    THelpFormControl& c = controls[size_t(index)];
    if (c.Disabled) return click;
    switch (c.Kind) {
    case fcCheckBox:
        c.Checked = !c.Checked;
        click.Changed.push_back(index);
        break;
    case fcRadio:
        // Clicking a radio button that is already checked changes nothing and reports nothing.
        if (c.Checked) break;
        c.Checked = true;
        click.Changed.push_back(index);
        if (c.Name.isEmpty()) break;
        // Clears the others of the group, which share both form and name; radio buttons outside
        // forms group under form -1. An unnamed one has no group and is left out above.
        for (int i = 0; i < int(controls.size()); ++i) {
            THelpFormControl& other = controls[size_t(i)];
            if (i == index || other.Kind != fcRadio || other.Form != c.Form || other.Name != c.Name || !other.Checked)
                continue;
            other.Checked = false;
            click.Changed.push_back(i);
        }
        break;
    case fcButton:
        // Outside a form there is nothing to submit or reset.
        if (c.Form < 0) break;
        if (c.Role == brSubmit) {
            click.Submit = true;
        } else if (c.Role == brReset) {
            for (int i = 0; i < int(controls.size()); ++i) {
                THelpFormControl& other = controls[size_t(i)];
                if (other.Form != c.Form || other.Kind == fcButton) continue;
                // The drawn text is compared before and after, so only controls that look
                // different are reported. Hidden fields are restored too, but their text is empty
                // both times.
                const QString before = FormControlText(other);
                other.Value = other.InitialValue;
                other.Checked = other.InitialChecked;
                if (other.Kind == fcSelect) other.Selected = other.InitialSelected;
                if (FormControlText(other) != before) click.Changed.push_back(i);
            }
        }
        break;
    case fcText:
    case fcTextArea:
    case fcSelect:
    case fcHidden:
        break;
    }
    return click;
}

void SetFormControlValue(THelpFormControl& c, const QString& value) {
    if (c.Kind == fcSelect) {
        // Matches the text the user sees, not the submitted value; an unknown text keeps the
        // current selection.
        const qsizetype i = c.Options.indexOf(value);
        if (i >= 0) c.Selected = int(i);
    } else if (c.Kind == fcText || c.Kind == fcTextArea) {
        // A single-line field cannot hold line ends: "a\r\nb" becomes "a b". A text area keeps
        // them.
        c.Value = c.Kind == fcText ? QString(value).replace(u'\n', u' ').remove(u'\r') : value;
    }
}

// Names are the keys, so of several controls with the same name the last one in page order wins.
// Disabled and unnamed controls are left out.
QMap<QString, QString> SubmittedFormValues(const std::vector<THelpFormControl>& controls, int form, int submitter) {
    QMap<QString, QString> values;
    if (form < 0) return values;
    for (int i = 0; i < int(controls.size()); ++i) {
        const THelpFormControl& c = controls[size_t(i)];
        if (c.Form != form || c.Disabled || c.Name.isEmpty()) continue;
        switch (c.Kind) {
        case fcCheckBox:
            // An unchecked box adds no entry at all, so its absence is how the receiver sees it.
            if (c.Checked) values.insert(c.Name, c.Value.isEmpty() ? QStringLiteral("checked") : c.Value);
            break;
        case fcRadio:
            if (c.Checked) values.insert(c.Name, c.Value.isEmpty() ? QStringLiteral("on") : c.Value);
            break;
        case fcButton:
            // Of the buttons, just the one that was pressed contributes its value.
            if (i == submitter) values.insert(c.Name, c.Value);
            break;
        case fcSelect:
            if (c.Selected >= 0) values.insert(c.Name, c.OptionValues.value(c.Selected));
            break;
        case fcText:
        case fcTextArea:
        case fcHidden:
            values.insert(c.Name, c.Value);
            break;
        }
    }
    return values;
}
