#pragma once
// "Mark Symbol Font Character": the characters 33 to 255 of a font (decoded as
// Windows-1252), from which a point marker character is chosen.
#include <QDialog>

#include "helplauncher/RynHelp.h"
#include <QFont>

class QListWidget;
class QPushButton;

class TFormMarkFont : public QDialog {
    Q_OBJECT
public:
    // F1 asks this handler for the page "markfont.htm".
    TRYNOnHelp RYNOnHelp;
    static QString HelpTopic() { return QStringLiteral("markfont.htm"); }
    explicit TFormMarkFont(QWidget* parent = nullptr);

    QListWidget* ListBoxFontChar;
    QPushButton* FontButton;
    QPushButton* CancelButton;
    QPushButton* AcceptButton;

    void SetListFont(const QFont& font);
    QFont ListFont() const;
    // The selected item's character; null when none is selected.
    QChar SelectedCharacter() const;
    // Empties the list and fills it with codes 33 to 255, the first selected.
    void FillCharacters();
    // The character of a code of the Windows-1252 page.
    static QChar CharacterOfCode(int code);

protected:
    void showEvent(QShowEvent* event) override;
};
