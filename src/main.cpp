#include <QApplication>
#include <QWidget>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("KelvoraV1.0"));
    window.resize(702, 411);
    window.show();
    return app.exec();
}
