#include "CommandLine.h"
#include "MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine command = parseCommandLine(arguments);
    const bool replay = command.action == CommandLine::Action::Replay;
    if (command.action != CommandLine::Action::OpenWindow && !replay)
        return runWithoutWindow(command);

    // The pictures live in a static library, so they must be registered by hand.
    Q_INIT_RESOURCE(images);

    QApplication app(argc, argv);
    MainWindow window;
    window.setAppDir(QCoreApplication::applicationDirPath());
    window.showNormal();
    // A file that is no session was told in a box; nothing is left to show.
    if (replay && !window.startReplay(command.file, command.speed.isEmpty() ? QStringLiteral("1")
                                                                            : command.speed))
        return 1;
    return app.exec();
}
