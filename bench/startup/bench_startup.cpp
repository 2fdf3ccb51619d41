// Start-up of the real program to its first painted window on the offscreen
// platform, and its peak memory with 0, 1000 and 10000 nodes shown. The nodes
// come from a simulated network behind a virtual dongle in a mocked machine
// (umockdev), over the serial line, as in use. The program is timed from
// outside: FirstPaintProbe, preloaded into it, notes the moments.
//
//   lsm-bench-startup [runs]
#include "FigureReporter.h"
#include "SimulatedNetwork.h"
#include "Testbed.h"
#include "VirtualDongle.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
const char preloadLibrary[] = "libumockdev-preload.so.0";
const char nodesPhase[] = "--with-nodes";
constexpr int nodeCounts[] = {1000, 10000};
constexpr int reportIntervalMs = 3000;
constexpr int givingUpMs = 180000;

qint64 wallClockNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

QMap<QByteArray, double> readResult(const QString& path)
{
    QMap<QByteArray, double> values;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2)
                values.insert(parts[0], parts[1].toDouble());
        }
    }
    return values;
}

double megabytes(double kilobytes)
{
    return kilobytes * 1024 / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// What the program runs with: offscreen, its stored options in a fresh
// place, the probe preloaded and told where to write.
void prepareEnvironment(const QTemporaryDir& home, const QString& result, int nodes,
                        const QByteArray& preload)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("LSM_BENCH_RESULT", result.toLocal8Bit());
    qputenv("LSM_BENCH_NODES", QByteArray::number(nodes));
    qputenv("LD_PRELOAD", preload);
    qputenv("LSM_BENCH_T0", QByteArray::number(wallClockNs()));
}

// The program alone on this machine, without a dongle: start-up and memory.
bool timeStartUp(int runs)
{
    QList<double> firstPaint;
    QList<double> peak;
    const QByteArray savedPreload = qgetenv("LD_PRELOAD");
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir home;
        const QString result = home.filePath(QStringLiteral("result"));
        prepareEnvironment(home, result, 0, LSM_PROBE_PATH);
        char* const argv[] = {const_cast<char*>(LSM_MONITOR_PATH), nullptr};
        pid_t child = 0;
        if (posix_spawn(&child, LSM_MONITOR_PATH, nullptr, nullptr, argv, environ) != 0) {
            std::fprintf(stderr, "could not start %s: %s\n", LSM_MONITOR_PATH, strerror(errno));
            return false;
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        const QMap<QByteArray, double> values = readResult(result);
        if (!values.contains("first-paint-ms")) {
            std::fprintf(stderr, "the program ended before its window was painted\n");
            return false;
        }
        firstPaint.append(values.value("first-paint-ms"));
        peak.append(megabytes(double(usage.ru_maxrss)));
    }
    qputenv("LD_PRELOAD", savedPreload);
    qunsetenv("LSM_BENCH_RESULT");
    FigureReporter::print("startup-first-paint", median(firstPaint), "ms");
    FigureReporter::print("peak-rss/0", median(peak), "MB");
    return true;
}

// The program with a dongle whose network has this many nodes, until its
// view shows them all.
bool peakWithNodes(int nodes)
{
    NetworkOptions options;
    options.nodes = nodes;
    options.reportIntervalMs = reportIntervalMs;
    options.lateJoiners = false;
    options.silences = false;
    options.corruptRate = 0;
    VirtualDongle dongle(options);
    QString error;
    if (!dongle.plugIn(&error)) {
        std::fprintf(stderr, "could not plug the virtual dongle in: %s\n", qPrintable(error));
        return false;
    }
    QTemporaryDir home;
    const QString result = home.filePath(QStringLiteral("result"));
    prepareEnvironment(home, result, nodes,
                       QByteArray(preloadLibrary) + ':' + QByteArray(LSM_PROBE_PATH));
    if (!dongle.startMonitor(QString::fromLocal8Bit(LSM_MONITOR_PATH), {}, &error)) {
        std::fprintf(stderr, "could not start the program: %s\n", qPrintable(error));
        return false;
    }
    QTimer::singleShot(givingUpMs, &dongle, [&dongle] { dongle.finish(1); });
    QCoreApplication::exec();

    const QMap<QByteArray, double> values = readResult(result);
    if (!values.contains("nodes-rss-kb")) {
        std::fprintf(stderr, "the program did not show %d nodes\n", nodes);
        return false;
    }
    std::fprintf(stderr, "# %d nodes shown %.1f s after start\n", nodes,
                 values.value("nodes-ms") / 1000);
    FigureReporter::print("peak-rss/" + std::to_string(nodes),
                          megabytes(values.value("nodes-rss-kb")), "MB");
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], nodesPhase) == 0) {
        QCoreApplication app(argc, argv);
        if (!Testbed::hasPreload()) {
            std::fprintf(stderr, "could not load %s; is umockdev installed?\n", preloadLibrary);
            return 1;
        }
        for (int nodes : nodeCounts) {
            if (!peakWithNodes(nodes))
                return 1;
        }
        return 0;
    }

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (!timeStartUp(runs))
        return 1;
    // The mocked machine needs umockdev's library in this process from the start.
    std::fflush(stdout);
    setenv("LD_PRELOAD", preloadLibrary, 1);
    char* const again[] = {argv[0], const_cast<char*>(nodesPhase), nullptr};
    execv("/proc/self/exe", again);
    std::fprintf(stderr, "could not restart under %s: %s\n", preloadLibrary, strerror(errno));
    return 1;
}
