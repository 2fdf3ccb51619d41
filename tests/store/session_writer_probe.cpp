// Records one report every millisecond to the session named on the command
// line until it is killed; says "committed" once the first batch is on disk.

#include "store/SessionWriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    SessionWriter writer;
    bool told = false;
    QObject::connect(&writer, &SessionWriter::committed, &app, [&told] {
        if (!told) {
            std::puts("committed");
            std::fflush(stdout);
            told = true;
        }
    });
    QObject::connect(&writer, &SessionWriter::failed, &app, [](const QString& message) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        QCoreApplication::exit(1);
    });
    writer.start(QString::fromLocal8Bit(argv[1]), {});
    QTimer tick;
    int address = 1;
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        writer.recordReport(QDateTime::currentMSecsSinceEpoch(), address, 0, 1, "router", 21, 33);
        writer.recordFrame(QDateTime::currentMSecsSinceEpoch(), QByteArray(12, '\x02'), "ok");
        address = address % 6 + 1;
    });
    tick.start(1);
    return app.exec();
}
