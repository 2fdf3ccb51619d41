#include "MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // The pictures live in a static library, so they must be registered by hand.
    Q_INIT_RESOURCE(images);

    QApplication app(argc, argv);
    MainWindow window;
    window.setAppDir(QCoreApplication::applicationDirPath());
    window.showNormal();
    return app.exec();
}
