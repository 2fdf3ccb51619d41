// lumenwick-virtual-dongle: plays the dongle, with a simulated sensor network
// behind it, for the monitor running in a mocked machine.

#include "SessionPlayer.h"
#include "SimulatedNetwork.h"
#include "Testbed.h"
#include "VirtualDongle.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Handed to the dynamic linker. Testbed::hasPreload() looks for this name without the final ".0",
// so the two must stay in step.
const char preloadLibrary[] = "libumockdev-preload.so.0";
// Set just before the restart. Finding it while the library is still not loaded means the restart
// did not help, which stops an endless chain of restarts.
const char reexecMarker[] = "LSM_VIRTUAL_DONGLE_REEXEC";
const char monitorName[] = "lumenwick-sensor-monitor";

// The testbed only works inside a process that has umockdev's preload
// library; rather than needing a wrapper, run ourselves again under it.
void ensurePreload(char** argv)
{
    if (Testbed::hasPreload()) {
        // Cleared so that programs started from here do not inherit the marker; one that restarts
        // itself the same way would otherwise give up at once.
        unsetenv(reexecMarker);
        return;
    }
    if (getenv(reexecMarker)) {
        std::fprintf(stderr,
                     "virtual dongle: could not load %s; is the umockdev package installed?\n",
                     preloadLibrary);
        std::exit(1);
    }
    std::string preload = preloadLibrary;
    // Libraries already asked for are kept, after ours: an LD_PRELOAD of "a.so" becomes
    // "libumockdev-preload.so.0:a.so".
    if (const char* existing = getenv("LD_PRELOAD"); existing && *existing)
        preload += std::string(":") + existing;
    // The environment outlives the exec and passes on to the monitor, which needs the library too
    // in order to see the mocked devices.
    setenv("LD_PRELOAD", preload.c_str(), 1);
    setenv(reexecMarker, "1", 1);
    // Going through /proc/self/exe finds this program whatever argv[0] or the working directory
    // is. The same argv keeps the options. A successful execv does not return, so the lines below
    // run only on failure.
    execv("/proc/self/exe", argv);
    std::fprintf(stderr, "virtual dongle: could not restart under %s: %s\n", preloadLibrary,
                 std::strerror(errno));
    std::exit(1);
}

// A connected pair of sockets, filled in by main(): onSignal() writes to [1], and a notifier on
// [0] wakes the event loop.
int signalPipe[2] = {-1, -1};

// A signal handler may call only async-signal-safe functions. write() is one; ending a process and
// leaving the event loop are not, so only the signal number is passed on and main()'s notifier
// does the work.
void onSignal(int signal)
{
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

QString findMonitor(const QString& given)
{
    // A path given by the user is not checked here; a wrong one shows up when startMonitor()
    // fails.
    if (!given.isEmpty())
        return given;
    const QString beside =
        QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(monitorName));
    if (QFileInfo(beside).isExecutable())
        return beside;
    // Returns an empty string when nothing is found, which main() reports.
    return QStandardPaths::findExecutable(QString::fromLatin1(monitorName));
}

// A node's address as the monitor shows it: 0x796F, or 796F.
bool readAddress(QString text, quint16& address)
{
    // "0x1430", "0X1430" and "1430" all give 0x1430, which is 5168.
    text = text.trimmed();
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = text.mid(2);
    bool ok = false;
    // Four hex digits are all a quint16 can hold. A lone "0x" is empty by now and is refused as
    // well.
    if (text.isEmpty() || text.size() > 4)
        return false;
    address = text.toUShort(&ok, 16);
    return ok;
}

// --drain ADDR[,ADDR...]
bool readDrained(const QCommandLineParser& parser, const QCommandLineOption& option,
                 QList<quint16>& drained)
{
    for (const QString& value : parser.values(option)) {
        // Empty items are skipped, so "0x1430,,0x286D" gives two addresses. The option may also be
        // repeated; the lists are joined.
        for (const QString& item : value.split(u',', Qt::SkipEmptyParts)) {
            quint16 address = 0;
            if (!readAddress(item, address)) {
                std::fprintf(stderr,
                             "virtual dongle: --drain wants node addresses such as 0x1430, "
                             "not \"%s\"\n",
                             qPrintable(item));
                // Addresses read before the bad one stay in the list, so the caller must not use
                // it after a failure.
                return false;
            }
            drained.append(address);
        }
    }
    return true;
}

// --silence ADDR@SECONDS, repeated or with commas between.
bool readSilenced(const QCommandLineParser& parser, const QCommandLineOption& option,
                  QHash<quint16, qint64>& silenced)
{
    for (const QString& value : parser.values(option)) {
        for (const QString& item : value.split(u',', Qt::SkipEmptyParts)) {
            const QStringList parts = item.split(u'@');
            quint16 address = 0;
            bool ok = false;
            // The size is tested before parts[1] is touched. Without exactly one "@", ok stays
            // false and the item is refused below.
            const double seconds = parts.size() == 2 ? parts[1].toDouble(&ok) : 0;
            // Both ends of the range are allowed: 0 silences the node from the start, and 31 *
            // 86400 seconds is 31 days.
            if (parts.size() != 2 || !readAddress(parts[0], address) || !ok || seconds < 0 ||
                seconds > 31 * 86400) {
                std::fprintf(stderr,
                             "virtual dongle: --silence wants ADDR@SECONDS such as 0x796F@60, "
                             "not \"%s\"\n",
                             qPrintable(item));
                return false;
            }
            // Stored in milliseconds, so "0x796F@60" becomes 60000 and fractions such as 0.5 work.
            // 31 days is 2678400000 ms, more than an int holds, hence qint64. If an address is
            // given twice, the later time replaces the earlier one.
            silenced.insert(address, qint64(seconds * 1000));
        }
    }
    return true;
}

// Reads one numeric option into value, with low and high themselves allowed. On failure it prints
// the reason and leaves value as it was.
bool readNumber(const QCommandLineParser& parser, const QCommandLineOption& option, double low,
                double high, double& value)
{
    // The caller's initial value is the default that counts; the default text given to the option
    // is never read here.
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    const double number = parser.value(option).toDouble(&ok);
    if (!ok || number < low || number > high) {
        // The options read here list their short name first, so the last name is the long one, as
        // in "--nodes".
        std::fprintf(stderr, "virtual dongle: --%s wants a number from %g to %g\n",
                     qPrintable(option.names().constLast()), low, high);
        return false;
    }
    value = number;
    return true;
}
} // namespace

// Checks the options first, then plugs the dongle in, and starts the monitor last, so that the
// port is there when it looks for one. Returns 2 for option values it refuses and 1 when the
// dongle or the monitor cannot be brought up. Otherwise the code is the one given to finish(): the
// monitor's own, 1 if it crashed, 128 plus the signal number, or 0 when the duration is over.
int main(int argc, char** argv)
{
    // Before anything starts a thread: exec replaces the whole process.
    const bool wantsHelp =
        argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
    // Help needs no testbed, so it also works where umockdev is not installed. Only the first
    // argument is looked at; a later --help is still answered, but after the restart.
    if (!wantsHelp)
        ensurePreload(argv);

    // Must exist before parser.process() and before findMonitor() asks for the application's
    // directory.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumenwick-virtual-dongle"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Plays the sink dongle of a simulated sensor network for Lumenwick Sensor Monitor.\n"
        "Creates a mocked machine (umockdev) with the dongle plugged in as a USB serial port\n"
        "named \"Quillon Application UART\", starts the monitor inside it, answers its pings\n"
        "and sends it the reports of the simulated nodes. Ends when the monitor ends."));
    parser.addHelpOption();
    QCommandLineOption nodesOption(
        {QStringLiteral("n"), QStringLiteral("nodes")},
        QStringLiteral("Number of sensor nodes (1 to 2000, default 24)."), QStringLiteral("count"),
        QStringLiteral("24"));
    QCommandLineOption intervalOption(
        {QStringLiteral("i"), QStringLiteral("interval")},
        QStringLiteral("Seconds between two reports of a node (0.1 to 600, default 3)."),
        QStringLiteral("seconds"), QStringLiteral("3"));
    QCommandLineOption seedOption({QStringLiteral("s"), QStringLiteral("seed")},
                                  QStringLiteral("Random seed; the same seed gives the same "
                                                 "network (default: from the clock)."),
                                  QStringLiteral("number"));
    QCommandLineOption corruptOption(
        {QStringLiteral("c"), QStringLiteral("corrupt-rate")},
        QStringLiteral("Share of reports sent with a broken check byte (0 to 1, default 0.02)."),
        QStringLiteral("rate"), QStringLiteral("0.02"));
    QCommandLineOption replugOption(
        {QStringLiteral("r"), QStringLiteral("replug")},
        QStringLiteral("Unplug the dongle every this many seconds and plug it back in %1 s later, "
                       "under a new name (at least 6; default 0: never).")
            .arg(VirtualDongle::unpluggedMs / 1000),
        QStringLiteral("seconds"), QStringLiteral("0"));
    QCommandLineOption durationOption(
        {QStringLiteral("d"), QStringLiteral("duration")},
        QStringLiteral("End the monitor and stop after this many seconds (default 0: run until "
                       "the monitor ends)."),
        QStringLiteral("seconds"), QStringLiteral("0"));
    QCommandLineOption monitorOption(
        {QStringLiteral("m"), QStringLiteral("monitor")},
        QStringLiteral("The program to start (default: %1 beside this program, else on the PATH).")
            .arg(QString::fromLatin1(monitorName)),
        QStringLiteral("path"));
    QCommandLineOption playOption(
        {QStringLiteral("p"), QStringLiteral("play")},
        QStringLiteral("Send the frames recorded in this session file, with their timing, "
                       "instead of a simulated network's reports."),
        QStringLiteral("file"));
    QCommandLineOption drainOption(
        QStringLiteral("drain"),
        QStringLiteral("The batteries of these nodes run down: their voltage falls 0.1 V a minute "
                       "from 3.0 V (addresses as the monitor shows them, e.g. 0x1430,0x286D)."),
        QStringLiteral("addr[,addr...]"));
    QCommandLineOption silenceOption(
        QStringLiteral("silence"),
        QStringLiteral("This node stops reporting this many seconds after the start, for good "
                       "(e.g. 0x796F@60; may be given more than once)."),
        QStringLiteral("addr@seconds"));
    parser.addOptions({nodesOption, intervalOption, seedOption, corruptOption, replugOption,
                       durationOption, monitorOption, playOption, drainOption, silenceOption});
    parser.addPositionalArgument(QStringLiteral("arguments"),
                                 QStringLiteral("Passed on to the monitor (after --)."),
                                 QStringLiteral("[-- arguments...]"));
    // Prints the help or an error for an unknown option and exits by itself in those cases.
    parser.process(app);

    // These are the defaults in effect, as readNumber() leaves them alone when an option is
    // absent. Change them together with the option texts above.
    double nodes = 24, interval = 3, corrupt = 0.02, replug = 0, duration = 0;
    // The last six digits of the clock in milliseconds, so 0 to 999999. An explicit seed may use
    // the whole quint32 range, which a double holds exactly.
    double seed = double(QDateTime::currentMSecsSinceEpoch() % 1000000);
    if (!readNumber(parser, nodesOption, 1, 2000, nodes) ||
        !readNumber(parser, intervalOption, 0.1, 600, interval) ||
        !readNumber(parser, seedOption, 0, 4294967295.0, seed) ||
        !readNumber(parser, corruptOption, 0, 1, corrupt) ||
        !readNumber(parser, replugOption, 0, 86400, replug) ||
        !readNumber(parser, durationOption, 0, 31 * 86400, duration)) {
        return 2;
    }
    // The dongle stays out for 4 of these seconds, so a period of 6 leaves it plugged in for 2. 0
    // passes, as it turns replugging off.
    if (replug > 0 && replug < 6) {
        std::fprintf(stderr, "virtual dongle: --replug wants at least 6 seconds\n");
        return 2;
    }

    const QString monitor = findMonitor(parser.value(monitorOption));
    if (monitor.isEmpty()) {
        std::fprintf(stderr, "virtual dongle: %s is neither beside this program nor on the PATH\n",
                     monitorName);
        return 1;
    }

    // Declared before the dongle, so it is destroyed after it and outlives the connections made
    // between them.
    SessionPlayer player;
    const bool playing = parser.isSet(playOption);
    if (playing) {
        QString error;
        // Opened this early so that an unreadable session file ends the program before any device
        // is mocked.
        if (!player.open(parser.value(playOption), &error)) {
            std::fprintf(stderr, "virtual dongle: %s\n", qPrintable(error));
            return 2;
        }
    }

    NetworkOptions options;
    // Fractions are cut off: 24.9 nodes become 24. The interval turns into milliseconds first, so
    // 0.1 s becomes 100.
    options.nodes = int(nodes);
    options.reportIntervalMs = int(interval * 1000);
    options.seed = quint32(seed);
    options.corruptRate = corrupt;
    if (!readDrained(parser, drainOption, options.drained) ||
        !readSilenced(parser, silenceOption, options.silencedFromMs)) {
        return 2;
    }
    // With --play the simulated network is stopped, so these two options would have no effect.
    if (playing && (!options.drained.isEmpty() || !options.silencedFromMs.isEmpty())) {
        std::fprintf(stderr, "virtual dongle: --drain and --silence need a simulated network, "
                             "not --play\n");
        return 2;
    }
    if (!playing) {
        // A throwaway network, built only to learn which addresses exist. It needs the finished
        // options, since the node count and the seed shape the network.
        const QList<quint16> unknown = SimulatedNetwork(options).unknownAddresses();
        if (!unknown.isEmpty()) {
            std::fprintf(stderr, "virtual dongle: no node 0x%04X in a network of %d nodes\n",
                         unsigned(unknown.first()), options.nodes);
            return 2;
        }
    }
    // The seed is printed because it may come from the clock; passing it back with --seed repeats
    // the network.
    if (playing)
        std::fprintf(stderr, "virtual dongle: playing %s\n", qPrintable(parser.value(playOption)));
    else
        std::fprintf(stderr,
                     "virtual dongle: %d nodes reporting every %g s, seed %u, %g%% corrupted "
                     "frames\n",
                     options.nodes, interval, options.seed, corrupt * 100);

    // as_const keeps the loop from detaching the list, which would copy it if it is shared.
    for (quint16 address : std::as_const(options.drained))
        std::fprintf(stderr, "virtual dongle: the battery of 0x%04X runs down from 3.0 V\n",
                     unsigned(address));
    // A QHash has no fixed order, so these lines need not follow the command line.
    for (auto it = options.silencedFromMs.cbegin(); it != options.silencedFromMs.cend(); ++it)
        std::fprintf(stderr, "virtual dongle: 0x%04X falls silent after %g s\n", unsigned(it.key()),
                     double(it.value()) / 1000);

    VirtualDongle dongle(options);
    QString error;
    if (!dongle.plugIn(&error)) {
        std::fprintf(stderr, "virtual dongle: could not plug the dongle in: %s\n",
                     qPrintable(error));
        return 1;
    }
    // Whole seconds only, so 6.5 becomes 6; 0 leaves the timer stopped.
    dongle.setReplugPeriod(int(replug));
    if (playing) {
        // Stops the simulated reports, so that the monitor gets just the recorded frames and the
        // ping answers.
        dongle.silenceNetwork();
        QObject::connect(&player, &SessionPlayer::transmit, &dongle,
                         &VirtualDongle::writeToMonitor);
        QObject::connect(&player, &SessionPlayer::finished, &dongle, [&player] {
            std::fprintf(stderr, "virtual dongle: played %d recorded frames\n",
                         player.framesSent());
        });
        // Once the monitor listens: what is sent before it opens the port is lost.
        QObject::connect(&dongle, &VirtualDongle::pingAnswered, &player,
                         [&player, started = false]() mutable {
                             // Only the first answered ping starts the playback. The flag lives in
                             // the lambda and lasts as long as the connection, so later pings,
                             // also those after a replug, do not start it again.
                             if (!started)
                                 player.start();
                             started = true;
                         });
    }

    // End the monitor with us on Ctrl+C or a kill.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        // Installed only once the sockets exist, as onSignal() writes to them. If the pair cannot
        // be made, both signals keep the action they had.
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        // Runs in the event loop, where finish() may wait for the monitor to end. A signal that
        // comes before app.exec() stays in the socket until then.
        QObject::connect(notifier, &QSocketNotifier::activated, &dongle, [&dongle] {
            char byte = 0;
            [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
            // Follows the shell's convention: SIGINT (2) gives 130 and SIGTERM (15) gives 143.
            dongle.finish(128 + byte);
        });
    }
    // Set before the monitor starts, so its starting time counts towards the duration.
    if (duration > 0)
        QTimer::singleShot(qint64(duration * 1000), &dongle, [&dongle] { dongle.finish(0); });

    // Everything after "--" goes to the monitor untouched, even words that look like options: "-n
    // 5 -- --verbose" passes on "--verbose".
    if (!dongle.startMonitor(monitor, parser.positionalArguments(), &error)) {
        std::fprintf(stderr, "virtual dongle: could not start %s: %s\n", qPrintable(monitor),
                     qPrintable(error));
        return 1;
    }
    // Returns the code that finish() hands to QCoreApplication::exit().
    return app.exec();
}
