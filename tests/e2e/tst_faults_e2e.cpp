// Faults seen from the whole program (window, link, protocol, model and view)
// on a machine mocked by umockdev: the dongle goes away in the middle of a
// frame or with frames on their way, its port cannot be opened, and the
// window is closed in every state of a capture.

#include "MachineFixture.h"
#include "support/MockedMachine.h"

#include "DongleWire.h"
#include "TreeAddress.h"
#include "app/MessageBox.h"
#include "model/NodeList.h"
#include "support/TestSettings.h"
#include "view/Edge.h"
#include "view/Node.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <linux/capability.h>
#include <memory>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace WindowText;

namespace {
// Device-change events are dropped for this long after one stopped a capture.
constexpr int holdOffMs = 2000;
// A start's ping check runs this long after it.
constexpr int pingCheckMs = 1000;

// Reader threads alive in this process. Qt names each thread after its class,
// so the kernel's list of our threads tells whether a reader still runs.
int readerThreads()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    int count = 0;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        count += comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "ComPortThread";
    }
    return count;
}

// Root opens a device whatever its mode. While this lives, the calling thread
// works without the two capabilities that let it, so the kernel holds its
// open() to the mode bits as it would an ordinary user's. Capabilities belong
// to a thread; the GUI thread is the one that opens the port.
class HeldToFileModes
{
public:
    HeldToFileModes()
    {
        if (::geteuid() != 0) {
            active = true;
            return;
        }
        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0; // this thread
        if (::syscall(SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
        reduced[0].effective &= ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH));
        dropped = active = ::syscall(SYS_capset, &header, reduced) == 0;
    }
    ~HeldToFileModes()
    {
        if (dropped)
            ::syscall(SYS_capset, &header, saved);
    }
    HeldToFileModes(const HeldToFileModes&) = delete;
    HeldToFileModes& operator=(const HeldToFileModes&) = delete;

    bool isActive() const { return active; }

private:
    __user_cap_header_struct header{};
    __user_cap_data_struct saved[2]{};
    bool active = false;
    bool dropped = false;
};
} // namespace

class TestFaultsE2E : public QObject, MachineFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void frameCutByUnplug();
    void unplugWithFramesOnTheirWay_data();
    void unplugWithFramesOnTheirWay();
    void portWithoutReadWriteAccess_data();
    void portWithoutReadWriteAccess();
    void closeInEveryState_data();
    void closeInEveryState();

private:
    // Plugs the dongle in, makes the window and answers its ping.
    PluggedDevice* startReading();
    // Plugs the dongle in again once the unplug's hold-off is over.
    PluggedDevice* replugAfterHoldOff(const QElapsedTimer& sinceUnplug);
    // Empty when every record has its item at the same index, no address is
    // listed twice and every node's edge leads to its parent's item.
    QString nodeListMismatch() const;

    PluggedDevice* replugged = nullptr;
};

void TestFaultsE2E::initTestCase()
{
    QVERIFY2(prepareCase(), "run this test under umockdev-wrapper");
}

void TestFaultsE2E::init()
{
    setUpMachine();
    replugged = nullptr;
}

void TestFaultsE2E::cleanup()
{
    tearDownMachine();
}

PluggedDevice* TestFaultsE2E::startReading()
{
    PluggedDevice* dongle = plug();
    if (!dongle)
        return nullptr;
    makeWindow();
    if (!dongle->answerPing() ||
        !QTest::qWaitFor([this] { return statusLabel()->text() == reading; }))
        return nullptr;
    return dongle;
}

PluggedDevice* TestFaultsE2E::replugAfterHoldOff(const QElapsedTimer& sinceUnplug)
{
    const qint64 due = holdOffMs + 500;
    QTimer::singleShot(qMax<qint64>(0, due - sinceUnplug.elapsed()), window.get(),
                       [this] { replugged = plug(); });
    return QTest::qWaitFor([this] { return replugged != nullptr; }, int(due) + 2000) ? replugged
                                                                                     : nullptr;
}

QString TestFaultsE2E::nodeListMismatch() const
{
    const NodeList& nodes = view()->nodeList();
    const NodeItemKeeper& items = view()->items();
    if (items.count() != nodes.count())
        return QStringLiteral("%1 items for %2 records").arg(items.count()).arg(nodes.count());
    QSet<int> seen;
    for (int i = 0; i < nodes.count(); ++i) {
        NodeRecord* record = nullptr;
        nodes.nodeAt(i, record);
        const QString where = QStringLiteral("index %1, address %2: ").arg(i).arg(record->address);
        const Node* node = items.node(record->address);
        if (!node)
            return where + QStringLiteral("no item");
        if (node->address() != record->address)
            return where + QStringLiteral("the item shows %1").arg(node->address());
        if (seen.contains(record->address))
            return where + QStringLiteral("listed twice");
        seen.insert(record->address);
        if (i == 0)
            continue;
        const Edge* edge = items.edge(record->address);
        const Node* parent = items.node(record->parentAddress);
        if (!parent || !edge || edge->sourceNode() != node || edge->destNode() != parent)
            return where + QStringLiteral("no edge to its parent's item");
    }
    return QString();
}

void TestFaultsE2E::frameCutByUnplug()
{
    // Three routers side by side under the sink: none is another's ancestor,
    // so none of them turns up as a placeholder for another.
    using TreeAddress::routerChild;
    const quint16 whole = routerChild(0, 0, 0);
    const quint16 cutOff = routerChild(0, 0, 1);
    const quint16 later = routerChild(0, 0, 2);

    PluggedDevice* dongle = startReading();
    QVERIFY(dongle);
    const QByteArray cut = DongleWire::dataIndication(cutOff, 21, 33);
    // Start byte, LEN, command and the first three data bytes; the rest never comes.
    const int cutAt = 7;
    // In one write: once the whole report shows, the reader holds the head of the cut one.
    QVERIFY(dongle->send(DongleWire::dataIndication(whole, 20, 33) + cut.left(cutAt)));
    QTRY_VERIFY(itemOf(whole));

    QElapsedTimer sinceUnplug;
    unplugAndSeeItGone(dongle, sinceUnplug);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY(!dongle->isHeldOpen());
    QTRY_COMPARE(readerThreads(), 0);
    QCOMPARE(view()->nodeList().count(), 2);
    QVERIFY(!itemOf(cutOff));
    QVERIFY(MessageBox::history().isEmpty());

    PluggedDevice* again = replugAfterHoldOff(sinceUnplug);
    QVERIFY(again);
    QTRY_VERIFY(isCapturing());
    QVERIFY(again->isHeldOpen());
    // Had the head of the cut report stayed in the reader's buffer, the tail
    // arriving on the new line would complete it into a good frame.
    QVERIFY(again->send(cut.mid(cutAt) + DongleWire::pingResponse()));
    QTRY_COMPARE(statusLabel()->text(), reading);
    QVERIFY(again->report(later, 22, 31));
    QTRY_VERIFY(itemOf(later));
    QCOMPARE(itemOf(later)->temperatureText(), QStringLiteral("22\u00B0C"));
    QVERIFY(!itemOf(cutOff));
    QCOMPARE(view()->nodeList().count(), 3);
    const QString mismatch = nodeListMismatch();
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY(MessageBox::history().isEmpty());
}

void TestFaultsE2E::unplugWithFramesOnTheirWay_data()
{
    QTest::addColumn<int>("routers");
    QTest::addColumn<int>("endDevicesEach");

    // 13 bytes a report; the reader takes at most 255 bytes a read.
    QTest::newRow("one report") << 1 << 0;
    QTest::newRow("40 reports, two reads' worth") << 4 << 9;
    QTest::newRow("90 reports, several reads' worth") << 6 << 14;
}

void TestFaultsE2E::unplugWithFramesOnTheirWay()
{
    QFETCH(int, routers);
    QFETCH(int, endDevicesEach);
    using namespace TreeAddress;

    // Routers report, and end devices report from under routers one level
    // further down that never do, so the list also gets placeholders.
    QList<quint16> addresses;
    for (int r = 0; r < routers; ++r) {
        const quint16 router = routerChild(0, 0, r);
        addresses.append(router);
        const quint16 silent = routerChild(router, 1, 0);
        for (int e = 0; e < endDevicesEach; ++e)
            addresses.append(e % 2 ? endDeviceChild(router, 1, e) : endDeviceChild(silent, 2, e));
    }
    const auto burst = [&addresses](qint8 temperature) {
        QByteArray bytes;
        for (quint16 address : addresses)
            bytes += DongleWire::dataIndication(address, temperature, 33);
        return bytes;
    };

    PluggedDevice* dongle = startReading();
    QVERIFY(dongle);
    // Written just before the unplug: the reader may have some of them queued,
    // some half read, and the rest go with the dongle.
    QVERIFY(dongle->send(burst(10)));
    QElapsedTimer sinceUnplug;
    unplugAndSeeItGone(dongle, sinceUnplug);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY(!dongle->isHeldOpen());
    QTRY_COMPARE(readerThreads(), 0);
    QString mismatch = nodeListMismatch();
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    // The next capture gets every report; none of the first burst may turn up
    // after it and undo its values.
    PluggedDevice* again = replugAfterHoldOff(sinceUnplug);
    QVERIFY(again);
    QTRY_VERIFY(isCapturing());
    QVERIFY(again->answerPing());
    QTRY_COMPARE(statusLabel()->text(), reading);
    QVERIFY(again->send(burst(30)));
    QTRY_VERIFY(itemOf(addresses.constLast()) &&
                itemOf(addresses.constLast())->temperatureText() == QStringLiteral("30\u00B0C"));
    for (quint16 address : std::as_const(addresses)) {
        const Node* node = itemOf(address);
        QVERIFY2(node, qPrintable(QString::number(address, 16)));
        QCOMPARE(node->temperatureText(), QStringLiteral("30\u00B0C"));
    }
    mismatch = nodeListMismatch();
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY(isCapturing());
    QVERIFY(MessageBox::history().isEmpty());
}

void TestFaultsE2E::portWithoutReadWriteAccess_data()
{
    QTest::addColumn<int>("mode");

    QTest::newRow("read only") << 0444;
    QTest::newRow("write only") << 0222;
    QTest::newRow("no access") << 0000;
}

void TestFaultsE2E::portWithoutReadWriteAccess()
{
    QFETCH(int, mode);

    PluggedDevice* dongle = plug();
    QVERIFY(dongle);
    const QByteArray node = QFile::encodeName(dongle->nodeFile());
    struct stat given = {};
    QVERIFY(::stat(node.constData(), &given) == 0);
    QVERIFY(::chmod(node.constData(), mode_t(mode)) == 0);

    HeldToFileModes modes;
    if (!modes.isActive())
        QSKIP("cannot give up the capabilities that let root open any device");

    makeWindow();
    checkPortRefused(deniedText());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(dongle->opens(), 0);
    QCOMPARE(readerThreads(), 0);

    checkStartRefusedAgain(*dongle, deniedText());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(dongle->opens(), 0);

    // Once the port may be used, Start captures.
    QVERIFY(::chmod(node.constData(), given.st_mode & 07777) == 0);
    QTest::keyClick(window.get(), Qt::Key_F5);
    QVERIFY(isCapturing());
    QCOMPARE(statusLabel()->text(), waitingForPing);
    QVERIFY(dongle->isHeldOpen());
    QVERIFY(dongle->answerPing());
    QTRY_COMPARE(statusLabel()->text(), reading);
    QCOMPARE(MessageBox::history().size(), 2);
}

namespace {
enum CaptureState { IdleNoDongle, IdleWithDongle, Waiting, Reading, NoPingAnswer, Unplugged };
}

void TestFaultsE2E::closeInEveryState_data()
{
    QTest::addColumn<int>("state");

    QTest::newRow("idle without dongle") << int(IdleNoDongle);
    QTest::newRow("idle with dongle (paused)") << int(IdleWithDongle);
    QTest::newRow("waiting for the ping answer") << int(Waiting);
    QTest::newRow("reading") << int(Reading);
    QTest::newRow("after no ping answer") << int(NoPingAnswer);
    QTest::newRow("after an unplug") << int(Unplugged);
}

void TestFaultsE2E::closeInEveryState()
{
    QFETCH(int, state);

    PluggedDevice* dongle = state == IdleNoDongle ? nullptr : plug();
    QVERIFY(state == IdleNoDongle || dongle);
    makeWindow();
    QVERIFY(activate());
    if (state == IdleWithDongle || state == Reading || state == Unplugged) {
        QVERIFY(dongle->answerPing());
        QTRY_COMPARE(statusLabel()->text(), reading);
    }
    switch (state) {
    case IdleNoDongle:
        QVERIFY(isIdle());
        break;
    case IdleWithDongle:
        QTest::keyClick(window.get(), Qt::Key_F6);
        QVERIFY(isIdle());
        break;
    case Waiting:
        QCOMPARE(statusLabel()->text(), waitingForPing);
        break;
    case Reading:
        QVERIFY(dongle->report(0x0001, 20, 33));
        QTRY_VERIFY(itemOf(0x0001));
        break;
    case NoPingAnswer:
        QTRY_COMPARE(statusLabel()->text(), noResponse);
        break;
    case Unplugged:
        machine->unplug(dongle);
        QTRY_VERIFY(isIdle());
        QCOMPARE(statusLabel()->text(), disconnected);
        break;
    }
    const bool running = state == Waiting || state == Reading;
    QCOMPARE(isCapturing(), running);
    QTRY_COMPARE(readerThreads(), running ? 1 : 0);
    QVERIFY(MessageBox::history().isEmpty());
    const int opens = dongle ? dongle->opens() : 0;

    QVERIFY(window->close());
    QVERIFY(!window->isVisible());
    if (dongle)
        QTRY_VERIFY(!dongle->isHeldOpen());
    QTRY_COMPARE(readerThreads(), 0);

    // Past any ping check still due, and through an unplug: the closed capture
    // stays closed and quiet.
    if (dongle && dongle->isPluggedIn())
        machine->unplug(dongle);
    const bool boxShown =
        QTest::qWaitFor([] { return !MessageBox::history().isEmpty(); }, pingCheckMs + 500);
    QVERIFY2(!boxShown, boxShown ? qPrintable(MessageBox::history().first().title + ": " +
                                              MessageBox::history().first().text)
                                 : "");
    if (dongle)
        QCOMPARE(dongle->opens(), opens);
    QCOMPARE(readerThreads(), 0);
}

QTEST_MAIN(TestFaultsE2E)
#include "tst_faults_e2e.moc"
