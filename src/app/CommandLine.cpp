/*
 * Turns the arguments into a CommandLine and carries out the actions that need no window.
 * parseCommandLine drops Qt's own options, lets the parser split the rest, then refuses bad
 * combinations before it fills in the chosen action. Help, version and misuse come back as a Print
 * action holding the finished text and exit status, so parsing itself writes nothing.
 * runWithoutWindow then prints that text or exports the CSV, while for the other actions it does
 * nothing and the caller has to act on them.
 */
#include "app/CommandLine.h"

#include "app/Version.h"
#include "store/SessionCsv.h"
#include "store/SessionFile.h"
#include "store/SiteFile.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cstdio>

namespace {
// Compared as text, so 10 is accepted but 10.0 is not.
const QStringList speeds = {QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("100"),
                            QStringLiteral("max")};

// The reason comes first and the whole usage after it, both bound for standard error with status
// 2.
CommandLine misused(const QString& why, const QString& usage)
{
    CommandLine command;
    command.action = CommandLine::Action::Print;
    command.errors = why + u'\n' + usage;
    command.exitCode = CommandLine::misuse;
    return command;
}

CommandLine printed(const QString& text)
{
    CommandLine command;
    command.action = CommandLine::Action::Print;
    command.output = text;
    return command;
}

// QApplication's own options (see --help-all), left for it to take later.
QStringList withoutQtOptions(const QStringList& arguments)
{
    // These take a value, either as the next argument or after an equals sign. An option missing
    // here would reach the parser, which refuses what it does not know.
    static const QStringList valued = {
        QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
        QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"),    QStringLiteral("style"),
        QStringLiteral("stylesheet"),      QStringLiteral("session"),
        QStringLiteral("display"),         QStringLiteral("geometry")};
    // These stand alone; listed among the valued ones, they would swallow the argument after them.
    static const QStringList flags = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                      QStringLiteral("nograb"), QStringLiteral("dograb"),
                                      QStringLiteral("sync")};
    QStringList kept;
    for (int i = 0; i < arguments.size(); ++i) {
        QString name = arguments[i];
        // The program's own name, plain arguments and a bare -- pass through untouched.
        if (i == 0 || !name.startsWith(u'-') || name == QLatin1String("--")) {
            kept.append(name);
            continue;
        }
        // Qt takes its options with one dash or two, so -style and --style are both reduced to
        // style before the lookup.
        name.remove(0, name.startsWith(QLatin1String("--")) ? 2 : 1);
        if (flags.contains(name))
            continue;
        if (valued.contains(name)) {
            // Steps over the value as well: of "-style fusion --headless" only --headless is kept.
            ++i;
            continue;
        }
        // The joined form, as in -style=fusion, is a single argument, so nothing after it is
        // skipped.
        if (valued.contains(name.section(u'=', 0, 0)))
            continue;
        // The argument as it was given; name has lost its dashes by now.
        kept.append(arguments[i]);
    }
    return kept;
}

// Writes in the local 8-bit encoding and flushes at once. Empty text writes nothing, which lets a
// caller print both output and errors without asking which one is filled.
void print(FILE* stream, const QString& text)
{
    if (text.isEmpty())
        return;
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
} // namespace

// The order of the checks decides what the user hears. An unknown option is misuse even beside
// --help, but --help and --version win over the combination rules below: "--help --speed 10"
// prints the usage with status 0.
CommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Lumenwick Sensor Monitor: shows a wireless sensor network live."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption exportCsv(QStringLiteral("export-csv"),
                                       QStringLiteral("Write the reports of session FILE as CSV "
                                                      "to OUT, or to standard output."));
    const QCommandLineOption replay(QStringLiteral("replay"),
                                    QStringLiteral("Play session FILE through the program."));
    const QCommandLineOption speed(QStringLiteral("speed"),
                                   QStringLiteral("Replay at X times real time: 1, 10, 100 "
                                                  "or max."),
                                   QStringLiteral("X"), QStringLiteral("1"));
    const QCommandLineOption headless(QStringLiteral("headless"),
                                      QStringLiteral("Capture with no window, telling what "
                                                     "happens on standard error."));
    const QCommandLineOption mqtt(QStringLiteral("mqtt"),
                                  QStringLiteral("With --headless: publish to the broker at URL, "
                                                 "mqtt://host[:port][/root] or mqtts://..., "
                                                 "instead of the one set."),
                                  QStringLiteral("URL"));
    const QCommandLineOption source(QStringLiteral("source"),
                                    QStringLiteral("Watch the network another monitor publishes "
                                                   "at URL, mqtt://host[:port]/root."),
                                    QStringLiteral("URL"));
    const QCommandLineOption site(QStringLiteral("site"),
                                  QStringLiteral("Use the site FILE (made if it does not exist); "
                                                 "with --export-csv, its names are written."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption names(QStringLiteral("names"),
                                   QStringLiteral("Import names into the site in use from CSV "
                                                  "of lines address,name[,note]."),
                                   QStringLiteral("CSV"));
    parser.addOptions({exportCsv, replay, speed, headless, mqtt, source, site, names});
    // The brackets of the two syntax strings nest across both arguments, so that the usage reads
    // [FILE [OUT]].
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A session file."),
                                 QStringLiteral("[FILE"));
    parser.addPositionalArgument(QStringLiteral("OUT"),
                                 QStringLiteral("The CSV file; standard output if left out."),
                                 QStringLiteral("[OUT]]"));

    // Without an application object the parser cannot name the program itself.
    QString usage = parser.helpText();
    usage.replace(
        QStringLiteral("<executable_name>"),
        QFileInfo(arguments.value(0, QStringLiteral("lumenwick-sensor-monitor"))).fileName());

    // parse only reports an error, where process would print it and end the program by itself.
    if (!parser.parse(withoutQtOptions(arguments)))
        return misused(parser.errorText(), usage);
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all")))
        return printed(usage);
    if (parser.isSet(version))
        return printed(
            QStringLiteral("lumenwick-sensor-monitor %1\n").arg(QLatin1String(lsmVersion)));

    const QStringList files = parser.positionalArguments();
    CommandLine command;
    // Empty when no FILE was given; the modes that need one check for that at the end.
    command.file = files.value(0);
    if (parser.isSet(exportCsv) && parser.isSet(replay))
        return misused(QStringLiteral("--export-csv and --replay do not go together."), usage);
    if (parser.isSet(speed) && !parser.isSet(replay))
        return misused(QStringLiteral("--speed goes with --replay."), usage);
    if (parser.isSet(mqtt) && !parser.isSet(headless))
        return misused(QStringLiteral("--mqtt goes with --headless."), usage);
    if (parser.isSet(headless) && (parser.isSet(site) || parser.isSet(names)))
        return misused(QStringLiteral("--site and --names go with the window."), usage);
    if (parser.isSet(exportCsv) && parser.isSet(names))
        return misused(QStringLiteral("--names goes with the window."), usage);
    // Not checked for existence, unlike the names file, because a site file that is not there may
    // be made.
    command.siteFile = parser.value(site);
    command.namesFile = parser.value(names);
    if (!command.namesFile.isEmpty() && !QFileInfo::exists(command.namesFile))
        return misused(QStringLiteral("There is no file %1.").arg(command.namesFile), usage);
    // Counts the modes asked for: --headless with --source makes 2 and is refused, none makes 0
    // and opens the window. From here on at most one of the four is set.
    const int modes = int(parser.isSet(exportCsv)) + int(parser.isSet(replay)) +
                      int(parser.isSet(headless)) + int(parser.isSet(source));
    if (modes > 1)
        return misused(QStringLiteral("Give one of --export-csv, --replay, --headless and "
                                      "--source."),
                       usage);

    // With the window, --headless or --source a FILE would go unused, so it is refused instead of
    // being silently ignored.
    if (!files.isEmpty() && !parser.isSet(exportCsv) && !parser.isSet(replay))
        return misused(QStringLiteral("A FILE goes with --export-csv or --replay."), usage);

    if (parser.isSet(headless) || parser.isSet(source)) {
        const bool remote = parser.isSet(source);
        const QString url = parser.value(remote ? source : mqtt);
        command.action = remote ? CommandLine::Action::Remote : CommandLine::Action::Headless;
        // Headless without --mqtt is complete here: the empty broker URL stands for the stored
        // broker. An empty --source has nothing to fall back on and goes on to the URL check.
        if (url.isEmpty() && !remote)
            return command;
        QString reason;
        if (!parseTopicUrl(url, command.broker, command.topicRoot, reason))
            return misused(reason + u'.', usage);
        // The root is optional for --mqtt but required here, as it names the network to watch.
        if (remote && command.topicRoot.isEmpty())
            return misused(QStringLiteral("The source needs a topic root: "
                                          "mqtt://host[:port]/root."),
                           usage);
        // The broker alone, as the settings hold it.
        QUrl broker;
        broker.setScheme(QLatin1String(command.broker.tls ? "mqtts" : "mqtt"));
        broker.setHost(command.broker.host);
        broker.setPort(command.broker.port);
        command.brokerUrl = broker.toString();
        return command;
    }

    if (parser.isSet(exportCsv)) {
        command.action = CommandLine::Action::ExportCsv;
        // Empty when OUT was left out, which exportSessionCsv takes as standard output.
        command.out = files.value(1);
        if (files.size() > 2)
            return misused(QStringLiteral("--export-csv takes FILE and OUT only."), usage);
    } else if (parser.isSet(replay)) {
        command.action = CommandLine::Action::Replay;
        // Falls back to the option's default of 1, so a replay without --speed passes the check
        // below.
        command.speed = parser.value(speed);
        if (!speeds.contains(command.speed))
            return misused(
                QStringLiteral("Unknown speed %1: give 1, 10, 100 or max.").arg(command.speed),
                usage);
        if (files.size() > 1)
            return misused(QStringLiteral("--replay takes one FILE."), usage);
    } else {
        // No mode was given, so the action stays OpenWindow, with any site and names files already
        // filled in.
        return command;
    }
    // Reached by --export-csv and --replay alone; both read an existing session.
    if (command.file.isEmpty())
        return misused(QStringLiteral("No session FILE given."), usage);
    if (!QFileInfo::exists(command.file))
        return misused(QStringLiteral("There is no file %1.").arg(command.file), usage);
    return command;
}

// Loads the site's names first, so that an unreadable site file ends the export before any output
// is written. With a path in out, SessionCsv::exportTo does the whole job; otherwise the session
// is opened here and written to standard output.
int exportSessionCsv(const QString& file, const QString& out, const QString& siteFile)
{
    QString error;
    Site site;
    // Stays null without a site file. Otherwise it points at the local site, which therefore has
    // to live until the writing is done.
    const Site* names = nullptr;
    if (!siteFile.isEmpty()) {
        SiteFile kept;
        QHash<int, SiteEntry> entries;
        if (!kept.open(siteFile) || !kept.read(entries)) {
            print(stderr, kept.errorString() + u'\n');
            return 1;
        }
        site.replace(kept.title(), std::move(entries));
        names = &site;
    }
    if (!out.isEmpty()) {
        if (SessionCsv::exportTo(file, out, error, names))
            return 0;
        print(stderr, error + u'\n');
        return 1;
    }
    SessionFile session;
    if (!session.open(file)) {
        print(stderr, session.errorString() + u'\n');
        return 1;
    }
    QFile target;
    // Opened on the existing stdout handle, which QFile does not close when it goes away.
    if (!target.open(stdout, QIODevice::WriteOnly)) {
        print(stderr,
              QStringLiteral("Cannot write standard output: %1.\n").arg(target.errorString()));
        return 1;
    }
    // The flush belongs to the check: buffered data may fail only when it is really written, on a
    // full disk for example, and that must give status 1 too.
    if (!SessionCsv::write(session, target, error, names) || !target.flush()) {
        // If only the flush failed, error is still empty and the reason is the file's own.
        print(stderr, (error.isEmpty() ? target.errorString() : error) + u'\n');
        return 1;
    }
    return 0;
}

// Status 0 for the window, replay, headless and remote actions means only that nothing was done
// here, so the caller must look at the action and not at the status.
int runWithoutWindow(const CommandLine& command)
{
    switch (command.action) {
    case CommandLine::Action::Print:
        print(stdout, command.output);
        // At most one of the two texts is filled: misused sets the errors, printed the output.
        print(stderr, command.errors);
        return command.exitCode;
    case CommandLine::Action::ExportCsv:
        return exportSessionCsv(command.file, command.out, command.siteFile);
    case CommandLine::Action::Replay:
    case CommandLine::Action::OpenWindow:
    case CommandLine::Action::Headless:
    case CommandLine::Action::Remote:
        break;
    }
    return 0;
}
