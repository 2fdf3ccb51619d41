#include "CommandLine.h"
#include "HeadlessCapture.h"
#include "MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine command = parseCommandLine(arguments);
    if (command.action == CommandLine::Action::Headless) {
        // No display and no platform plugin on a board far from the desk.
        QCoreApplication app(argc, argv);
        return runHeadless(command);
    }
    if (command.action != CommandLine::Action::OpenWindow &&
        command.action != CommandLine::Action::Remote)
        return runWithoutWindow(command);

    // The pictures live in a static library, so they must be registered by hand.
    Q_INIT_RESOURCE(images);

    QApplication app(argc, argv);
    MainWindow window;
    window.setAppDir(QCoreApplication::applicationDirPath());
    window.showNormal();
    return app.exec();
}
