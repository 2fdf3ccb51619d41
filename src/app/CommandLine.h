#pragma once

#include "link/MqttConfig.h"

#include <QString>
#include <QStringList>

// What the program was asked to do on its command line. Parsing needs no
// application object, so --help, --version and misuse never need a display.
struct CommandLine
{
    enum class Action { OpenWindow, Print, ExportCsv, Replay, Headless, Remote };
    // Exit status of misuse, as for other command-line tools.
    static constexpr int misuse = 2;

    Action action = Action::OpenWindow;
    // For Print: what goes to standard output or standard error, and the status.
    QString output;
    QString errors;
    int exitCode = 0;
    QString file;
    // Empty: standard output.
    QString out;
    // "1", "10", "100" or "max".
    QString speed;
    // Headless: the broker given with --mqtt (empty: the stored one). Remote:
    // the broker of --source. Both checked.
    QString brokerUrl;
    MqttBroker broker;
    // The topic root given in the URL; always set for Remote.
    QString topicRoot;
    // --site: the site to use (the window) or whose names to export.
    QString siteFile;
    // --names: a CSV of names imported into the site at start.
    QString namesFile;
};

// `arguments` as the program got them, its own name first.
CommandLine parseCommandLine(const QStringList& arguments);

// Carries out what needs no application object (Print, ExportCsv) and returns
// the exit status; a replay plays in the window.
int runWithoutWindow(const CommandLine& command);

// The reports of a session as CSV to `out`, or to standard output when it is
// empty. The status is 0, or 1 with the reason on standard error.
// With `siteFile`, the names of that site in the last column.
int exportSessionCsv(const QString& file, const QString& out, const QString& siteFile = QString());
