#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "app/headless/HeadlessCapture.h"
#include "app/site/SiteActions.h"

#include <QApplication>
#include <QThreadPool>
#include <cstdio>
#include <optional>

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
    const bool replay = command.action == CommandLine::Action::Replay;
    if (command.action != CommandLine::Action::OpenWindow &&
        command.action != CommandLine::Action::Remote && !replay)
        return runWithoutWindow(command);

    std::optional<RemoteSource::Target> remote;
    if (command.action == CommandLine::Action::Remote) {
        remote.emplace();
        QString reason;
        if (!RemoteSource::targetOf(command.broker, command.topicRoot, *remote, reason)) {
            std::fprintf(stderr, "%s\n", qPrintable(reason));
            return CommandLine::misuse;
        }
    }

    // The pictures live in a static library, so they must be registered by hand.
    Q_INIT_RESOURCE(images);

    QApplication app(argc, argv);
    // The raster engine splits a fill of more than a hundred rows across the
    // global pool and waits for it: for a scroll bar or the map's background,
    // waking a dozen threads costs more than the fill. One thread does the
    // same work with one wake-up, and the same pixels.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    // In use before the window's first capture, which records the site's name.
    if (!command.siteFile.isEmpty())
        SiteActions::chooseAtStart(command.siteFile);
    MainWindow window(remote ? &*remote : nullptr);
    window.setAppDir(QCoreApplication::applicationDirPath());
    if (!command.namesFile.isEmpty())
        window.sites().importNames(command.namesFile);
    // As it was left, maximised or not; the first time in its normal state.
    window.show();
    // A file that is no session was told in a box; nothing is left to show.
    if (replay && !window.startReplay(command.file, command.speed.isEmpty() ? QStringLiteral("1")
                                                                            : command.speed))
        return 1;
    return app.exec();
}
