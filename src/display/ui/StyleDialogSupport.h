#pragma once
// What the "Points" and "Colors" dialogs share: the program-wide instance and
// the labelled colour buttons.
#include <QCoreApplication>
#include <QLabel>

#include <cstdint>

#include "display/ui/SpeedButtonColor.h"

namespace styledialogs {

inline constexpr std::uint32_t clAqua = 0xFFFF00;

// One program-wide dialog of a class, freed when the application object goes
// (Qt runs its post routines at the start of the application's destruction).
template <class Form> Form* ProgramWideForm() {
    static Form* form = nullptr;
    if (!form) {
        form = new Form(nullptr);
        qAddPostRoutine([] {
            delete form;
            form = nullptr;
        });
    }
    return form;
}

inline TSpeedButtonColor* ColorButton(QWidget* parent, const char* name, const QString& label, std::uint32_t color, int y) {
    auto* text = new QLabel(label, parent);
    text->setGeometry(4, y + 3, 70, 18);
    auto* button = new TSpeedButtonColor(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(75, y, 28, 23);
    button->SetColor(color);
    return button;
}

} // namespace styledialogs
