#include "EventLog.h"
#include "EventsPanel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {
// 2026-12-16 14:03:07.250 UTC.
constexpr qint64 t0 = 1797429787250;

QString timeOfDay(qint64 timeMs)
{
    return QDateTime::fromMSecsSinceEpoch(timeMs).toString(QStringLiteral("HH:mm:ss.zzz"));
}

void addLines(EventLog& log, int from, int count)
{
    for (int i = from; i < from + count; ++i)
        log.add(t0 + i, EventKind::NodeJoined, EventLog::addressDetail(i),
                QStringLiteral("line %1").arg(i));
}
} // namespace

class TestEventsPanel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lineShowsTimeThenText();
    void alertsStandOut();
    void copiesSelectedLinesInOrder_data();
    void copiesSelectedLinesInOrder();
    void clearButtonEmptiesLog();
    void burstReachesViewInOneGo();
    void damagedCountUpdatesItsLine();
    void followsTheBottom();
    void staysWhereTheUserReads();
    void staysWhenTheOldestGo();

private:
    // Shows the panel with count lines, scrolled to the bottom.
    void showAtBottom(int count);
    QListView* lines() const { return panel->lineView(); }
    QString topLine() const { return lines()->indexAt(QPoint(4, 4)).data().toString(); }
    QScrollBar* bar() const { return lines()->verticalScrollBar(); }

    std::unique_ptr<EventLog> log;
    std::unique_ptr<EventsPanel> panel;
};

void TestEventsPanel::init()
{
    log = std::make_unique<EventLog>();
    panel = std::make_unique<EventsPanel>(*log);
    panel->resize(400, 200);
}

void TestEventsPanel::cleanup()
{
    panel.reset();
    log.reset();
}

void TestEventsPanel::showAtBottom(int count)
{
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    addLines(*log, 0, count);
    QTRY_VERIFY(bar()->maximum() > 0);
    QTRY_COMPARE(bar()->value(), bar()->maximum());
}

void TestEventsPanel::lineShowsTimeThenText()
{
    log->add(t0, EventKind::CaptureStarted, QString(), QStringLiteral("Capture started."));
    QTRY_COMPARE(lines()->model()->rowCount(), 1);
    QCOMPARE(lines()->model()->index(0, 0).data().toString(),
             timeOfDay(t0) + QStringLiteral("  Capture started."));
    QVERIFY(timeOfDay(t0).endsWith(QLatin1String(":07.250")));
}

void TestEventsPanel::alertsStandOut()
{
    log->add(t0, EventKind::NodeRemoved, QStringLiteral("0x0001"), QStringLiteral("plain"));
    log->add(t0, EventKind::NodeRemoved, QStringLiteral("0x0001"), QStringLiteral("alert"), true);
    const QAbstractItemModel* shown = lines()->model();
    QTRY_COMPARE(shown->rowCount(), 2);
    QVERIFY(!shown->index(0, 0).data(Qt::ForegroundRole).isValid());
    QCOMPARE(shown->index(1, 0).data(Qt::ForegroundRole).value<QColor>(), EventLines::alertColour);
    QVERIFY(shown->index(1, 0).data(Qt::FontRole).value<QFont>().bold());

    // Seen on the screen, not only in the model: the alert's pixels have its colour.
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    const QImage picture = lines()->viewport()->grab().toImage();
    const QRect alertRect = lines()->visualRect(shown->index(1, 0));
    const QRect plainRect = lines()->visualRect(shown->index(0, 0));
    auto hasColour = [&picture](const QRect& rect) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                if (picture.pixelColor(x, y) == EventLines::alertColour)
                    return true;
            }
        }
        return false;
    };
    QVERIFY(hasColour(alertRect));
    QVERIFY(!hasColour(plainRect));
}

void TestEventsPanel::copiesSelectedLinesInOrder_data()
{
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("Ctrl+C") << false;
    QTest::newRow("context menu Copy") << true;
}

void TestEventsPanel::copiesSelectedLinesInOrder()
{
    QFETCH(bool, byMenu);

    addLines(*log, 0, 5);
    panel->show();
    QVERIFY(QTest::qWaitForWindowActive(panel.get()));
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // Picked out of order: the copy keeps the lines' order.
    lines()->setFocus();
    const QAbstractItemModel* shown = lines()->model();
    QTRY_COMPARE(shown->rowCount(), 5);
    lines()->selectionModel()->select(shown->index(3, 0), QItemSelectionModel::Select);
    lines()->selectionModel()->select(shown->index(1, 0), QItemSelectionModel::Select);

    if (byMenu) {
        QCOMPARE(lines()->contextMenuPolicy(), Qt::ActionsContextMenu);
        QAction* copy = nullptr;
        for (QAction* action : lines()->actions()) {
            if (action->text() == QLatin1String("Copy"))
                copy = action;
        }
        QVERIFY(copy);
        copy->trigger();
    } else {
        QTest::keyClick(lines(), Qt::Key_C, Qt::ControlModifier);
    }
    QCOMPARE(QApplication::clipboard()->text(), timeOfDay(t0 + 1) + QStringLiteral("  line 1\n") +
                                                    timeOfDay(t0 + 3) + QStringLiteral("  line 3"));
}

void TestEventsPanel::clearButtonEmptiesLog()
{
    addLines(*log, 0, 3);
    auto* clear = panel->findChild<QPushButton*>(QStringLiteral("clearEvents"));
    QVERIFY(clear);
    QCOMPARE(clear->text(), QStringLiteral("Clear"));
    clear->click();
    QCOMPARE(log->rowCount(), 0);
    QCOMPARE(lines()->model()->rowCount(), 0);
}

void TestEventsPanel::burstReachesViewInOneGo()
{
    QSignalSpy inserted(lines()->model(), &QAbstractItemModel::rowsInserted);
    addLines(*log, 0, 100);
    QCOMPARE(lines()->model()->rowCount(), 0);
    QTRY_COMPARE(lines()->model()->rowCount(), 100);
    QCOMPARE(inserted.size(), 1);
}

void TestEventsPanel::damagedCountUpdatesItsLine()
{
    log->noteDamagedFrames(1, t0);
    QTRY_COMPARE(lines()->model()->rowCount(), 1);
    QSignalSpy changed(lines()->model(), &QAbstractItemModel::dataChanged);
    log->noteDamagedFrames(2, t0 + 10);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(lines()->model()->index(0, 0).data().toString(),
             timeOfDay(t0) + QStringLiteral("  3 damaged frames"));
}

void TestEventsPanel::followsTheBottom()
{
    showAtBottom(100);
    if (QTest::currentTestFailed())
        return;
    addLines(*log, 100, 50);
    QTRY_COMPARE(bar()->maximum(), 150 - bar()->pageStep());
    QTRY_COMPARE(bar()->value(), bar()->maximum());
}

void TestEventsPanel::staysWhereTheUserReads()
{
    showAtBottom(100);
    if (QTest::currentTestFailed())
        return;
    bar()->setValue(20);
    const QString reading = topLine();
    QCOMPARE(reading, timeOfDay(t0 + 20) + QStringLiteral("  line 20"));

    addLines(*log, 100, 50);
    // Once the view has taken the lines in, a follow would have come too.
    QTRY_COMPARE(bar()->maximum(), 150 - bar()->pageStep());
    QCOMPARE(bar()->value(), 20);
    QCOMPARE(topLine(), reading);

    // Back at the bottom, it follows again.
    bar()->setValue(bar()->maximum());
    addLines(*log, 150, 10);
    QTRY_COMPARE(topLine(), lines()->model()->index(160 - bar()->pageStep(), 0).data().toString());
}

void TestEventsPanel::staysWhenTheOldestGo()
{
    showAtBottom(EventLog::capacity);
    if (QTest::currentTestFailed())
        return;
    bar()->setValue(EventLog::capacity / 2);
    const QString reading = topLine();

    // The oldest chunk goes: the line read stays at the top.
    addLines(*log, EventLog::capacity, 1);
    QCOMPARE(log->rowCount(), EventLog::capacity - EventLog::dropChunk + 1);
    QTRY_COMPARE(lines()->model()->rowCount(), log->rowCount());
    QTRY_COMPARE(topLine(), reading);
    QCOMPARE(bar()->value(), EventLog::capacity / 2 - EventLog::dropChunk);
}

QTEST_MAIN(TestEventsPanel)
#include "tst_eventspanel.moc"
