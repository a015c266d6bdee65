// The rynhelp program: the help viewer.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Help System"));
    auto* label = new QLabel(QStringLiteral("The help viewer is not built yet."), &window);
    window.setCentralWidget(label);
    window.show();
    return app.exec();
}
