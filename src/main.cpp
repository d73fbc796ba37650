// velmora: the phone-sized window of the application.
#include <QApplication>
#include <QWidget>

#include <clocale>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // libmpv refuses any other numeric locale
    QWidget window;
    window.setWindowTitle("velmora");
    window.resize(375, 812);
    window.show();
    return app.exec();
}
