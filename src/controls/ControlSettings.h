#pragma once
// Keeps a form's bounds and its controls' values in the settings store between
// sessions, and restores the visible, enabled and checked state of menu items.
//
// A form's bounds ("Form Left", "Form Top", "Form Width", "Form Height") live in the
// section named after the form. Each named control is kept under its full path in
// the form: the section is the form's name followed by the names of the named
// containers down to the control's parent (then "\" and the sub-section when one is
// given), and the value name is the control's own name. Unnamed controls and Qt's
// internal parts ("qt_..." names) are skipped in both directions.
//
// Kinds, first match wins: TRadioGroup (ItemIndex), QCheckBox and QRadioButton
// (checked), QComboBox (current index; a stored text selects the matching item),
// QSpinBox (value), QDoubleSpinBox (value, as float), a widget inheriting
// "TSpeedButtonColor" (its integer property "Color"), QLineEdit (text; kept in the
// keyring when the edit hides its text). TSpinEditDouble keeps nothing. Other
// widgets are containers whose children are visited when the recurse flag is set.
#include <QList>
#include <QRect>
#include <QString>

class QAction;
class QWidget;
class TRYNRegIniFile;

void RestoreControls(TRYNRegIniFile& store, QWidget* target, const QString& subSection, bool recurse);
void SaveControls(TRYNRegIniFile& store, QWidget* target, const QString& subSection, bool recurse);
// The same on the program's store.
void RestoreControls(QWidget* target, const QString& subSection = QString(), bool recurse = true);
void SaveControls(QWidget* target, const QString& subSection = QString(), bool recurse = true);

// A menu bar or menu: each of its items; an item: its state from the values named
// after it ("<name>_visible", "<name>_enabled", "<name>"), then its sub-items.
// Separators and their sub-items are left alone.
void RestoreMenu(TRYNRegIniFile& store, QWidget* menu, const QString& subSection);
void RestoreMenu(TRYNRegIniFile& store, QAction* item, const QString& subSection);

// Leaves a named control out of the kept values in both directions (a control
// whose state belongs to one showing of its form only).
void SetKeptInSettings(QWidget* control, bool kept);

// The name a form is kept under: its object name, else its class name.
QString FormSectionName(const QWidget* form);
// The section a control's value is kept in.
QString ControlSection(const QWidget* control, const QString& subSection);
// A window rectangle moved (and shrunk when needed) so that it lies on one of the
// screens' available areas; unchanged when enough of it is visible already.
QRect KeepOnScreen(const QRect& window, const QList<QRect>& screens);
