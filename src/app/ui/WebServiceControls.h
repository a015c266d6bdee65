#pragma once
// Builds the input form a web service describes, and reads the query back from it.
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

class QWidget;
class TFormXML;

// Creates the described controls on `panel` (removing those built there before);
// `onEnter` runs when a generated control (all but labels) gets the focus. Throws
// Exception for a control name that is no identifier.
void BuildControls(const TFormXML& form, QWidget* panel, std::function<void(QWidget*)> onEnter = {});
// The generated controls of a panel, in their order.
QList<QWidget*> GeneratedControls(QWidget* panel);
// The query's name/value pairs from the panel's generated controls: date-time edits
// "yyyy-MM-dd HH:mm:ss", edits their text, check boxes and radio buttons "checked"
// when checked, combo boxes the key of the chosen item; labels and lists nothing.
QList<QPair<QString, QString>> WebQueryParts(QWidget* panel);
// The short (before "|") and long (after) parts of a hint, trimmed.
QPair<QString, QString> SplitHint(const QString& hint);
