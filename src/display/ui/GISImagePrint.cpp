// The canvas's print command: the page setup window, from which the map prints.
#include "display/ui/GISImage.h"
#include "display/ui/PrintGisCanvasUnit.h"

void TKVRGISImage::ShowPrintSetup() {
    QWidget* top = window();
    TPrintPagePropertiesForm form(this, top ? top->windowTitle() : QString());
    form.AttachCanvas(this);
    form.setWindowState(form.windowState() | Qt::WindowMaximized);
    form.exec();
}
