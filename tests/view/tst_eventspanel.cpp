/*
 * Drives the events panel through an event log and checks what its list shows, colours, copies,
 * filters and scrolls to. Lines added to the log reach the list's model only later, from the event
 * loop, and in one batch; this is why so many checks wait with the QTRY macros, and why those
 * without a wait rest on something that happens at once. The panel holds on to the log, so the log
 * is made first and dropped last. Scroll positions are counted in rows, which lets the tests work
 * out the top line from the scroll bar.
 */
#include "model/EventLog.h"
#include "view/EventsPanel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>

namespace {
// 2026-12-16 14:03:07.250 UTC.
constexpr qint64 t0 = 1797429787250;

// Gives local time, so the expected text fits the panel's in whatever time zone the test runs.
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
    void resizeKeepsFollowing_data();
    void resizeKeepsFollowing();
    void filterShowsOneKind_data();
    void filterShowsOneKind();

private:
    // Shows the panel with count lines, scrolled to the bottom.
    void showAtBottom(int count);
    QListView* lines() const { return panel->lineView(); }
    // The point lies just inside the viewport's corner, so it hits whichever row is at the top.
    // With no row there the result is an empty string.
    QString topLine() const { return lines()->indexAt(QPoint(4, 4)).data().toString(); }
    QScrollBar* bar() const { return lines()->verticalScrollBar(); }

    // Declared before the panel, so that even without cleanup the panel would be destroyed first.
    std::unique_ptr<EventLog> log;
    std::unique_ptr<EventsPanel> panel;
};

void TestEventsPanel::init()
{
    log = std::make_unique<EventLog>();
    panel = std::make_unique<EventsPanel>(*log);
    // A fixed height small enough that 100 lines don't fit, which the scrolling tests need.
    panel->resize(400, 200);
}

void TestEventsPanel::cleanup()
{
    panel.reset();
    log.reset();
}

// A failed check in here returns only from this helper, not from the test that called it. Callers
// therefore ask currentTestFailed() and stop, or they would go on with a panel that isn't ready.
void TestEventsPanel::showAtBottom(int count)
{
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    addLines(*log, 0, count);
    // Before the lines arrive both value and maximum are 0, so comparing them alone would pass too
    // early.
    QTRY_VERIFY(bar()->maximum() > 0);
    QTRY_COMPARE(bar()->value(), bar()->maximum());
}

void TestEventsPanel::lineShowsTimeThenText()
{
    log->add(t0, EventKind::CaptureStarted, QString(), QStringLiteral("Capture started."));
    QTRY_COMPARE(lines()->model()->rowCount(), 1);
    QCOMPARE(lines()->model()->index(0, 0).data().toString(),
             timeOfDay(t0) + QStringLiteral("  Capture started."));
    // Seconds and milliseconds are the same in time zones that differ by whole minutes, so this
    // pins the format without fixing the hour.
    QVERIFY(timeOfDay(t0).endsWith(QLatin1String(":07.250")));
}

void TestEventsPanel::alertsStandOut()
{
    log->add(t0, EventKind::NodeRemoved, QStringLiteral("0x0001"), QStringLiteral("plain"));
    log->addAlert(t0, t0, EventKind::NodeRemoved, QStringLiteral("0x0001"),
                  QStringLiteral("alert"));
    const QAbstractItemModel* shown = lines()->model();
    QTRY_COMPARE(shown->rowCount(), 2);
    // A plain line gives no colour of its own, which leaves the view to use its palette.
    QVERIFY(!shown->index(0, 0).data(Qt::ForegroundRole).isValid());
    QCOMPARE(shown->index(1, 0).data(Qt::ForegroundRole).value<QColor>(), EventLines::alertColour);
    QVERIFY(shown->index(1, 0).data(Qt::FontRole).value<QFont>().bold());

    // Seen on the screen, not only in the model: the alert's pixels have its colour.
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    const QImage picture = lines()->viewport()->grab().toImage();
    const QRect alertRect = lines()->visualRect(shown->index(1, 0));
    const QRect plainRect = lines()->visualRect(shown->index(0, 0));
    // Looks for one pixel of exactly the alert colour. Smoothing blends the edges of the letters
    // with the background, so asking for more than one match would tie the test to the font.
    // QRect's bottom and right are inclusive, hence <=.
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
    // Active, not merely exposed: the key press below needs the window to have the focus.
    QVERIFY(QTest::qWaitForWindowActive(panel.get()));
    // Replaces what the previous data row left on the clipboard; otherwise the second row would
    // find the right text there even if its copy did nothing.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // Picked out of order: the copy keeps the lines' order.
    lines()->setFocus();
    const QAbstractItemModel* shown = lines()->model();
    QTRY_COMPARE(shown->rowCount(), 5);
    // Select adds to the selection without clearing it, so rows 3 and 1 are both selected at the
    // end.
    lines()->selectionModel()->select(shown->index(3, 0), QItemSelectionModel::Select);
    lines()->selectionModel()->select(shown->index(1, 0), QItemSelectionModel::Select);

    if (byMenu) {
        // With this policy the view builds its context menu from its own actions, so triggering
        // the action stands for picking it from the menu without opening a popup.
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
    // The lines are joined by a line break, with none after the last.
    QCOMPARE(QApplication::clipboard()->text(), timeOfDay(t0 + 1) + QStringLiteral("  line 1\n") +
                                                    timeOfDay(t0 + 3) + QStringLiteral("  line 3"));
}

void TestEventsPanel::clearButtonEmptiesLog()
{
    addLines(*log, 0, 3);
    auto* clear = panel->findChild<QPushButton*>(QStringLiteral("clearEvents"));
    QVERIFY(clear);
    QCOMPARE(clear->text(), QStringLiteral("Clear"));
    // click() emits its signal before it returns, so the counts are compared without waiting.
    clear->click();
    QCOMPARE(log->rowCount(), 0);
    QCOMPARE(lines()->model()->rowCount(), 0);
}

void TestEventsPanel::burstReachesViewInOneGo()
{
    // The spy is set up before the lines are added, to count the insertion from the start.
    QSignalSpy inserted(lines()->model(), &QAbstractItemModel::rowsInserted);
    addLines(*log, 0, 100);
    // Still nothing in the view's model: control has not gone back to the event loop since the
    // lines were added.
    QCOMPARE(lines()->model()->rowCount(), 0);
    QTRY_COMPARE(lines()->model()->rowCount(), 100);
    QCOMPARE(inserted.size(), 1);
}

// A second report of damaged frames adds to the line already there: 1 + 2 = 3, still one row, and
// the time stays that of the first report, t0, not t0 + 10.
void TestEventsPanel::damagedCountUpdatesItsLine()
{
    log->noteDamagedFrames(1, t0);
    QTRY_COMPARE(lines()->model()->rowCount(), 1);
    QSignalSpy changed(lines()->model(), &QAbstractItemModel::dataChanged);
    log->noteDamagedFrames(2, t0 + 10);
    // Changing a line that the view already has is passed on at once, unlike adding one, so there
    // is no wait here.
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
    // The maximum is the number of rows less those that fit on a page: with 10 to a page it would
    // be 140. Reaching it shows that the new rows are laid out, and only then does the next
    // comparison mean anything.
    QTRY_COMPARE(bar()->maximum(), 150 - bar()->pageStep());
    QTRY_COMPARE(bar()->value(), bar()->maximum());
}

void TestEventsPanel::staysWhereTheUserReads()
{
    showAtBottom(100);
    if (QTest::currentTestFailed())
        return;
    // Moving off the maximum is what stops the following; 20 is then the row at the top.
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
    // At the bottom, the top row is the row count less one page: with 10 to a page, row 150 of
    // 160.
    QTRY_COMPARE(topLine(), lines()->model()->index(160 - bar()->pageStep(), 0).data().toString());
}

void TestEventsPanel::staysWhenTheOldestGo()
{
    showAtBottom(EventLog::capacity);
    if (QTest::currentTestFailed())
        return;
    // Halfway down, so the line being read is neither at the bottom, where the view follows, nor
    // among the oldest ones that go.
    bar()->setValue(EventLog::capacity / 2);
    const QString reading = topLine();

    // The oldest chunk goes: the line read stays at the top.
    addLines(*log, EventLog::capacity, 1);
    // The log's own count changes at once, one chunk dropped and one line added, while the view's
    // model catches up later; hence the wait on the next line.
    QCOMPARE(log->rowCount(), EventLog::capacity - EventLog::dropChunk + 1);
    QTRY_COMPARE(lines()->model()->rowCount(), log->rowCount());
    QTRY_COMPARE(topLine(), reading);
    // The rows removed were all above the line being read, so its row number falls by a whole
    // chunk and the scroll bar has to move back by as much.
    QCOMPARE(bar()->value(), EventLog::capacity / 2 - EventLog::dropChunk);
}

void TestEventsPanel::resizeKeepsFollowing_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("scrolledUp");

    // The heights lie on either side of the 200 set in init. Making the panel shorter shrinks the
    // page and raises the maximum, so a bar left at its old value would no longer be at the
    // bottom.
    QTest::newRow("at the bottom, made shorter") << 120 << false;
    QTest::newRow("at the bottom, made taller") << 320 << false;
    QTest::newRow("scrolled up, made shorter") << 120 << true;
    QTest::newRow("scrolled up, made taller") << 320 << true;
}

// The panel's height changes with the window and the dock; the newest line
// stays in sight unless the user went to read further up.
void TestEventsPanel::resizeKeepsFollowing()
{
    QFETCH(int, height);
    QFETCH(bool, scrolledUp);

    showAtBottom(100);
    if (QTest::currentTestFailed())
        return;
    if (scrolledUp)
        bar()->setValue(20);
    // Taken before the resize, as the text to compare with afterwards; row numbers would not show
    // whether the line itself stayed.
    const QString reading = topLine();
    const QString newest = lines()->model()->index(99, 0).data().toString();

    panel->resize(panel->width(), height);
    QTRY_VERIFY(bar()->pageStep() != 0 && lines()->viewport()->height() < height);
    if (scrolledUp) {
        QTRY_COMPARE(topLine(), reading);
    } else {
        QTRY_COMPARE(bar()->value(), bar()->maximum());
        const QRect last = lines()->visualRect(lines()->model()->index(99, 0));
        // The newest line must be in sight in full, not cut off at the lower edge.
        QVERIFY(lines()->viewport()->rect().contains(last));
    }
    // Lines that come after it are followed or not the same way.
    addLines(*log, 100, 5);
    if (scrolledUp) {
        // Waits until the five lines are in the model, 100 + 5, so the top line is compared after
        // they came and not before.
        QTRY_COMPARE(lines()->model()->rowCount(), 105);
        QCOMPARE(topLine(), reading);
    } else {
        QTRY_COMPARE(bar()->value(), bar()->maximum());
        QTRY_VERIFY(bar()->maximum() > 0 && topLine() != newest);
    }
}

// The alerts are shown by their own filter and by "all", but not under "nodes", though they name a
// node. "Capture started." belongs to none of the three narrower filters and appears only under
// "all".
void TestEventsPanel::filterShowsOneKind_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("shownTexts");

    const QStringList everything{"Capture started.",
                                 "Port ttyACM0 opened.",
                                 "The dongle answered the ping.",
                                 "Node 0x0001 joined.",
                                 "3 damaged frames",
                                 "Node 0x0001 low voltage",
                                 "Node 0x0002 removed after 20 s of silence.",
                                 "Node 0x0002 lost",
                                 "Dongle unplugged."};
    QTest::newRow("all") << "eventFilterAll" << everything;
    QTest::newRow("alerts") << "eventFilterAlerts"
                            << QStringList{"Node 0x0001 low voltage", "Node 0x0002 lost"};
    QTest::newRow("link") << "eventFilterLink"
                          << QStringList{"Port ttyACM0 opened.", "The dongle answered the ping.",
                                         "3 damaged frames", "Dongle unplugged."};
    QTest::newRow("nodes") << "eventFilterNodes"
                           << QStringList{"Node 0x0001 joined.",
                                          "Node 0x0002 removed after 20 s of silence."};
}

void TestEventsPanel::filterShowsOneKind()
{
    QFETCH(QString, button);
    QFETCH(QStringList, shownTexts);

    log->add(t0, EventKind::CaptureStarted, QString(), QStringLiteral("Capture started."));
    log->add(t0 + 1, EventKind::PortOpened, QStringLiteral("ttyACM0"),
             QStringLiteral("Port ttyACM0 opened."));
    log->add(t0 + 2, EventKind::PingAnswered, QStringLiteral("ttyACM0"),
             QStringLiteral("The dongle answered the ping."));
    log->add(t0 + 3, EventKind::NodeJoined, QStringLiteral("0x0001"),
             QStringLiteral("Node 0x0001 joined."));
    // Gives the text "3 damaged frames", which the filters count among the link's lines.
    log->noteDamagedFrames(3, t0 + 4);
    log->addAlert(t0 + 5, t0 + 5, EventKind::LowVoltage, QStringLiteral("0x0001"),
                  QStringLiteral("Node 0x0001 low voltage"));
    log->add(t0 + 6, EventKind::NodeRemoved, QStringLiteral("0x0002"),
             QStringLiteral("Node 0x0002 removed after 20 s of silence."));
    log->addAlert(t0 + 7, t0 - 13000, EventKind::NodeLost, QStringLiteral("0x0002"),
                  QStringLiteral("Node 0x0002 lost"));
    log->add(t0 + 8, EventKind::DongleUnplugged, QString(), QStringLiteral("Dongle unplugged."));
    panel->show();
    // All nine are there before a button is pressed, so the panel starts out unfiltered.
    QTRY_COMPARE(lines()->model()->rowCount(), 9);

    auto* choice = panel->findChild<QAbstractButton*>(button);
    QVERIFY(choice);
    QTest::mouseClick(choice, Qt::LeftButton);
    QVERIFY(choice->isChecked());
    const auto texts = [this] {
        QStringList shown;
        for (int row = 0; row < lines()->model()->rowCount(); ++row)
            shown << lines()->model()->index(row, 0).data().toString().mid(14);
        return shown;
    };
    // Choosing a filter takes effect within the click, so there is nothing to wait for.
    QCOMPARE(texts(), shownTexts);

    // Lines that come later are sorted the same way; the view follows them.
    log->add(t0 + 9, EventKind::PingUnanswered, QStringLiteral("ttyACM0"),
             QStringLiteral("No answer to the ping."));
    log->add(t0 + 10, EventKind::NodeJoined, QStringLiteral("0x0003"),
             QStringLiteral("Node 0x0003 joined."));
    // One of the two new lines belongs to the link and the other to the nodes, so "all" gains
    // both, the matching filter gains one, and "alerts" gains none and must stay as it was.
    if (button == QLatin1String("eventFilterLink") || button == QLatin1String("eventFilterAll"))
        shownTexts << QStringLiteral("No answer to the ping.");
    if (button == QLatin1String("eventFilterNodes") || button == QLatin1String("eventFilterAll"))
        shownTexts << QStringLiteral("Node 0x0003 joined.");
    const auto* filter = qobject_cast<const QSortFilterProxyModel*>(lines()->model());
    QVERIFY(filter);
    // Waits on the model behind the filter, 9 + 2 = 11. The filtered count would be no guide under
    // "alerts", where it doesn't change when the lines arrive.
    QTRY_COMPARE(filter->sourceModel()->rowCount(), 11);
    QCOMPARE(texts(), shownTexts);

    // Back to all of them.
    panel->findChild<QAbstractButton*>(QStringLiteral("eventFilterAll"))->click();
    // A filter only hides lines: those that came in while it was on are shown again with the rest.
    QCOMPARE(lines()->model()->rowCount(), 11);
}

QTEST_MAIN(TestEventsPanel)
#include "tst_eventspanel.moc"
