// The long run: a simulated network of nodes that join, fall silent and come
// back drives 200000 reports (or --reports N) through the scanner, the
// message layer, the update pass and the node timer in accelerated time, on
// the offscreen platform. Prints resident memory and the node list's size
// every --every reports and a summary; exits with 1 at the first fault in
// the list, the view or the values shown.
//   lsm-long-run [--reports N] [--nodes N] [--interval MS] [--seed N] [--bad SHARE] [--every N]

#include "LongRun.h"
#include "support/TestSettings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption reports("reports", "Reports to send.", "n", "200000");
    const QCommandLineOption nodes("nodes", "Nodes in the network.", "n", "60");
    const QCommandLineOption interval("interval", "Report interval of a node.", "ms", "3000");
    const QCommandLineOption seed("seed", "Seed of the network.", "n", "1");
    const QCommandLineOption bad("bad", "Share of reports with a bad check byte.", "0..1", "0.01");
    const QCommandLineOption every("every", "Reports between samples.", "n", "10000");
    parser.addOptions({reports, nodes, interval, seed, bad, every});
    parser.process(app);

    // Stored options of our own: the default removal interval of 20 s.
    TestSettings settings;
    LongRunOptions options;
    options.reports = parser.value(reports).toLongLong();
    options.network.nodes = parser.value(nodes).toInt();
    options.network.reportIntervalMs = parser.value(interval).toInt();
    options.network.seed = parser.value(seed).toUInt();
    options.network.corruptRate = parser.value(bad).toDouble();
    const qint64 sampleEvery = std::max(1LL, parser.value(every).toLongLong());

    LongRun run(options);
    QElapsedTimer wall;
    wall.start();
    std::printf("%10s %10s %8s %8s %10s\n", "reports", "sim s", "listed", "items", "rss KiB");
    QList<LongRunSample> samples;
    qint64 nextSample = 0;
    while (!run.done()) {
        run.step();
        const QString fault = run.fault();
        if (!fault.isEmpty()) {
            std::printf("FAULT after %lld reports at %lld s: %s\n", run.reportsSent(),
                        run.nowMs() / 1000, qPrintable(fault));
            return 1;
        }
        if (run.reportsSent() >= nextSample || run.done()) {
            const LongRunSample s = run.sample();
            samples.append(s);
            std::printf("%10lld %10lld %8d %8d %10lld\n", s.reports, s.simulatedS, s.listed,
                        s.sceneItems, s.rssKb);
            std::fflush(stdout);
            nextSample += sampleEvery;
        }
    }

    // The network is stable once every late joiner is in; take the second
    // half of the run.
    const QList<LongRunSample> stable = samples.mid(samples.size() / 2);
    auto [minRss, maxRss] = std::minmax_element(
        stable.begin(), stable.end(),
        [](const LongRunSample& a, const LongRunSample& b) { return a.rssKb < b.rssKb; });
    auto [minListed, maxListed] = std::minmax_element(
        stable.begin(), stable.end(),
        [](const LongRunSample& a, const LongRunSample& b) { return a.listed < b.listed; });
    std::printf("network of %lld nodes; %lld reports over %lld simulated s in %.1f s\n",
                qint64(run.network().nodes().size()), run.reportsSent(), run.nowMs() / 1000,
                wall.elapsed() / 1000.0);
    std::printf("second half: rss %lld..%lld KiB (first %lld, last %lld); listed %d..%d\n",
                minRss->rssKb, maxRss->rssKb, stable.first().rssKb, stable.last().rssKb,
                minListed->listed, maxListed->listed);
    return 0;
}
