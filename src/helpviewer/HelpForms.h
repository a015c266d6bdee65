// The form controls of help pages. The page view draws no form controls of its
// own, so each control of a page becomes a link that shows the control's state
// (a tick box, a radio mark, a button's caption, a field's text); a click on
// that link works the control. The forms keep their controls' values here and
// hand them over when a form is submitted.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <vector>

enum THelpControlKind {
    fcCheckBox,
    fcRadio,
    fcButton,    // <input type=button|submit|reset|image>, <button>
    fcText,      // one-line text fields (text, password, search, number, ...)
    fcTextArea,  // <textarea>
    fcSelect,    // <select>: one choice of its options
    fcHidden     // not shown, submitted with its form
};

enum THelpButtonRole { brNone, brSubmit, brReset };

struct THelpFormControl {
    THelpControlKind Kind = fcText;
    THelpButtonRole Role = brNone;  // buttons only
    int Form = -1;                  // the enclosing form, counted from 0; -1 outside any form
    QString Name;
    QString Value;      // text fields: the text; the value a check box, radio or button submits
    QString Caption;    // buttons: the text shown
    QString ClickText;  // the "onclick" text
    bool Checked = false;
    bool Password = false;
    bool Disabled = false;
    int Size = 20;                    // a text field's width in characters
    QStringList Options, OptionValues;  // select: the options' texts and values
    int Selected = -1;                // select: the option chosen
    // The state the page gave, which a reset button brings back.
    QString InitialValue;
    bool InitialChecked = false;
    int InitialSelected = -1;
};

struct THelpPageForms {
    QString Html;  // the page with every shown control replaced by its link
    std::vector<THelpFormControl> Controls;
};

// The address scheme of the links that stand for form controls.
inline constexpr char16_t kFormControlScheme[] = u"rynform";
QString FormControlHref(int index);
// The control a link stands for; -1 for any other link.
int FormControlIndex(const QString& link);

// Finds the forms and controls of a page and replaces each shown control by
// its link. A page without controls comes back unchanged.
THelpPageForms RenderFormControls(const QString& html);

// The text a control's link shows for its present state.
QString FormControlText(const THelpFormControl& control);
// The link markup of control index: its text, styled as a control, not a link.
QString FormControlMarkup(const THelpFormControl& control, int index);

// The message of a click on a control, in its state after the click: with the
// click text "display" a check box gives its name and " is checked" or " is
// unchecked", a radio button its name and " is checked", other controls
// nothing; any other click text is the message itself; no click text, and a
// disabled control, none.
QString FormControlMessage(const THelpFormControl& control);

// What a click did to the controls.
struct THelpControlClick {
    bool Submit = false;       // a submit button of a form was clicked
    std::vector<int> Changed;  // controls whose text changed, to be redrawn
};
// Works control index: a check box toggles; a radio button is checked and the
// others of its name in its form unchecked; a reset button gives its form's
// controls their first state back; a submit button submits its form. Disabled
// controls, text fields and lists do nothing here (their new value is set with
// SetFormControlValue).
THelpControlClick ClickFormControl(std::vector<THelpFormControl>& controls, int index);
// A text field's new text, or a list's new choice (the option's text).
void SetFormControlValue(THelpFormControl& control, const QString& value);

// The values a form hands over when submitter (a submit button, or -1) submits
// it, by field name: text fields and lists their value, checked check boxes
// and radio buttons theirs ("checked" for a check box without a value, "on"
// for a radio button without one), hidden fields theirs, and the submitter
// its own. Disabled and unnamed controls give nothing.
QMap<QString, QString> SubmittedFormValues(const std::vector<THelpFormControl>& controls, int form, int submitter);
