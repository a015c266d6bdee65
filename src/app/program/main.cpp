// The ostrel program: starts the application shell.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "model/RandomGenerator.h"

int main(int argc, char* argv[]) {
    RandomGenerator::SeedFromClock();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostrel"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Ostrel"));
    auto* label = new QLabel(QStringLiteral("Ostrel: the main window is not built yet."), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(800, 600);
    window.show();
    return app.exec();
}
