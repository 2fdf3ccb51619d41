// Sessions on disk: what recording costs the capture path, how fast a
// session is exported and replayed, and how many bytes a report takes in the file.
#include "BenchSupport.h"
#include "DongleWire.h"
#include "FigureReporter.h"
#include "app/ReportStore.h"
#include "app/session/SessionRecorder.h"
#include "app/session/SessionReplay.h"
#include "model/NodeList.h"
#include "protocol/DongleLink.h"
#include "protocol/SensorReport.h"
#include "store/SessionCsv.h"
#include "store/SessionFile.h"
#include "store/SessionWriter.h"
#include "view/NetworkView.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {
// A day at line rate, as the file must hold it in 1 GB.
constexpr double reportsPerDay = 6.4e6;
const qint64 startMs = 1768467600000;

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// Report i of a network of 1000 nodes, with the frame it came in.
void recordNth(SessionWriter& writer, int i)
{
    const quint16 address = quint16(1 + i % 1000);
    const qint64 t = startMs + i * 10;
    writer.recordFrame(t, DongleWire::dataIndication(address, qint8(20 + i % 7), 33),
                       QStringLiteral("ok"));
    writer.recordReport(t, address, 0, 1, "router", 20 + i % 7, 33);
}

// A finished session of `reports` reports with their frames, made once.
QString sessionOf(int reports)
{
    const QString file = scratch().filePath(QStringLiteral("%1.lsmsession").arg(reports));
    if (QFileInfo::exists(file))
        return file;
    SessionWriter writer;
    writer.start(file, {});
    for (int i = 0; i < reports; ++i)
        recordNth(writer, i);
    writer.finish();
    return file;
}

void recordReport(benchmark::State& state)
{
    // As the capture path pays it: the report's place in the tree worked
    // out, its row and its frame's row queued. The writer's thread commits
    // meanwhile, and what it spends in the same time counts too.
    SessionRecorder recorder(scratch().filePath(QStringLiteral("record")));
    recorder.followCapture(true, false, QStringLiteral("ttyACM0"));
    SensorReport report;
    report.temperature = 21;
    report.voltageTenths = 33;
    int i = 0;
    for (auto _ : state) {
        report.address = 1 + i % 4000;
        report.timeMs = startMs + i;
        const QByteArray frame = DongleWire::dataIndication(quint16(report.address), 21, 33);
        const double start = cpuSeconds();
        recorder.recordFrame(report.timeMs, frame, QStringLiteral("ok"));
        recorder.recordReport(report);
        state.SetIterationTime(cpuSeconds() - start);
        ++i;
    }
    recorder.endSession();
}

void exportCsv(benchmark::State& state, int reports)
{
    const QString file = sessionOf(reports);
    const QString out = scratch().filePath(QStringLiteral("out.csv"));
    for (auto _ : state) {
        const double start = cpuSeconds();
        SessionFile session;
        QFile csv(out);
        QString error;
        if (!session.open(file) || !csv.open(QIODevice::WriteOnly) ||
            !SessionCsv::write(session, csv, error)) {
            state.SkipWithError(qPrintable(session.errorString() + error));
            return;
        }
        csv.close();
        state.SetIterationTime(cpuSeconds() - start);
    }
}

void bytesPerReport(benchmark::State& state, int reports)
{
    for (auto _ : state) {
        const double start = cpuSeconds();
        const QString file = sessionOf(reports);
        state.SetIterationTime(cpuSeconds() - start);
        const double perReport = double(QFileInfo(file).size()) / reports;
        FigureReporter::print("session-bytes-per-report", perReport, "bytes");
        FigureReporter::print("session-bytes-per-day", perReport * reportsPerDay / 1e6, "MB");
    }
}
void replayAtMax(benchmark::State& state, int reports)
{
    const QString file = sessionOf(reports);
    for (auto _ : state) {
        NodeList list;
        NetworkView view(list);
        DongleLink link;
        connectReports(link, list);
        SessionReplay replay(link);
        QObject::connect(&replay, &SessionReplay::restarted, &list, &NodeList::clearNodes);
        QObject::connect(&replay, &SessionReplay::secondPassed, &view, &NetworkView::ageNodes);
        if (!replay.open(file)) {
            state.SkipWithError(qPrintable(replay.errorString()));
            return;
        }
        const double start = cpuSeconds();
        // The window draws every 30 ms while a max replay runs; a pass per
        // recorded 10 s draws more often than that at 20,000 reports/s.
        for (qint64 at = 0; at < replay.totalMs(); at += 10000) {
            replay.seek(at + 10000);
            view.applyPendingChanges();
        }
        const double seconds = cpuSeconds() - start;
        state.SetIterationTime(seconds);
        FigureReporter::print("replay-max", reports / seconds, "reports/s");
    }
}
} // namespace

void registerSessionBenchmarks()
{
    FigureReporter::add("session-record", "us", recordReport);
    FigureReporter::add("session-write/1000000", "ms",
                        [](benchmark::State& state) { bytesPerReport(state, 1000000); })
        ->Iterations(1)
        ->Repetitions(1);
    FigureReporter::add("session-export/1000000", "ms", [](benchmark::State& state) {
        exportCsv(state, 1000000);
    })->Iterations(1);
    FigureReporter::add("session-replay/100000", "ms", [](benchmark::State& state) {
        replayAtMax(state, 100000);
    })->Iterations(1);
}
