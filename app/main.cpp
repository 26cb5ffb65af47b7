#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Pictavon"));
    window.resize(536, 481);
    window.show();
    return QApplication::exec();
}
