// Loaded into the monitor with LD_PRELOAD by lsm-bench-startup; the monitor
// itself knows nothing of it. Notes when the main window has first been
// painted and, when asked to, when the view shows a number of sensor nodes;
// then it closes the window, which ends the program the usual way.
//
//   LSM_BENCH_T0      wall-clock nanoseconds at which the program was started
//   LSM_BENCH_NODES   sensor nodes to wait for after the first paint (0: none)
//   LSM_BENCH_RESULT  file that gets one "<key> <value>" line per figure
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTimer>
#include <QWidget>
#include <ctime>
#include <sys/resource.h>

namespace {
constexpr int nodeItemType = QGraphicsItem::UserType + 1;
constexpr int pollMs = 100;

qint64 wallClockNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

long peakResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QWidget* mainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QMainWindow"))
            return widget;
    }
    return nullptr;
}

class FirstPaintProbe : public QObject
{
public:
    FirstPaintProbe()
        : started(qgetenv("LSM_BENCH_T0").toLongLong()),
          wantedNodes(qEnvironmentVariableIntValue("LSM_BENCH_NODES")),
          result(qEnvironmentVariable("LSM_BENCH_RESULT"))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!painted && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window()->inherits("QMainWindow")) {
            painted = true;
            // The rest of the window is painted in the same pass; this runs after it.
            QTimer::singleShot(0, this, [this] { firstPaintDone(); });
        }
        return false;
    }

private:
    void firstPaintDone()
    {
        note("first-paint-ms", double(wallClockNs() - started) / 1e6);
        note("first-paint-rss-kb", double(peakResidentKb()));
        if (wantedNodes <= 0) {
            finish();
            return;
        }
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this] {
            if (shownNodes() < wantedNodes)
                return;
            note("nodes-ms", double(wallClockNs() - started) / 1e6);
            note("nodes-rss-kb", double(peakResidentKb()));
            finish();
        });
        poll->start(pollMs);
    }

    int shownNodes() const
    {
        QWidget* window = mainWindow();
        const auto* view = window ? window->findChild<QGraphicsView*>() : nullptr;
        if (!view || !view->scene())
            return 0;
        int nodes = 0;
        for (const QGraphicsItem* item : view->scene()->items())
            nodes += item->type() == nodeItemType ? 1 : 0;
        return nodes - 1; // the sink
    }

    void note(const char* key, double value)
    {
        QFile file(result);
        if (file.open(QIODevice::Append | QIODevice::Text))
            file.write(QByteArray(key) + ' ' + QByteArray::number(value, 'f', 3) + '\n');
    }

    void finish()
    {
        // Closing the window closes the port and ends the event loop, as a user would.
        if (QWidget* window = mainWindow())
            window->close();
        else
            QCoreApplication::quit();
    }

    qint64 started = 0;
    int wantedNodes = 0;
    QString result;
    bool painted = false;
};

void installProbe()
{
    if (qEnvironmentVariableIsEmpty("LSM_BENCH_RESULT"))
        return;
    QCoreApplication::instance()->installEventFilter(new FirstPaintProbe);
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
