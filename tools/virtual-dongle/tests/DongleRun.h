#pragma once

#include <QProcess>
#include <QStringList>

// One run of lumenwick-virtual-dongle to its end, with what it printed.
struct DongleRun
{
    int exitCode = -1;
    bool finished = false;
    QString out; // the program it started writes here
    QString log; // the dongle's own lines

    static DongleRun run(const QStringList& arguments,
                         const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        QProcess dongle;
        dongle.setProcessEnvironment(env);
        dongle.start(QStringLiteral(LSM_VIRTUAL_DONGLE), arguments);
        DongleRun result;
        result.finished =
            dongle.waitForFinished(60000) && dongle.exitStatus() == QProcess::NormalExit;
        result.exitCode = dongle.exitCode();
        result.out = QString::fromUtf8(dongle.readAllStandardOutput());
        result.log = QString::fromUtf8(dongle.readAllStandardError());
        return result;
    }

    // The first of `lines` not found in `text` after the ones before it; empty when all are.
    static QString missingInOrder(const QString& text, const QStringList& lines)
    {
        qsizetype at = 0;
        for (const QString& line : lines) {
            at = text.indexOf(line, at);
            if (at < 0)
                return line;
        }
        return QString();
    }
};
