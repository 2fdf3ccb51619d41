/*
 * Drives a DongleLink over a pseudo-terminal pair: the test's end reads what the link writes and
 * sends it frames. The outcome is seen through spies on the link's signals and through the node
 * list, to which init connects the reports. Spies are set up before the port is opened, because
 * opening can itself emit signals. Waits run the event loop, so timers and queued work go on while
 * a test looks for a signal.
 */
#include "app/ReportStore.h"
#include "link/Frame.h"
#include "model/NodeList.h"
#include "protocol/DongleLink.h"
#include "support/PtyPair.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <cerrno>
#include <memory>

namespace {
// The bytes are spelled out, so the ping check does not lean on Frame::encode. The length 5 is
// needed because the second byte is zero and would otherwise end the string after FE.
const QByteArray pingRequest("\xFE\x00\x21\x01\x20", 5);
const QByteArray pingResponse = Frame::encode(0x61, 0x01);

// DATA of a data indication: address (low byte first), four unread bytes,
// temperature, voltage.
QByteArray report(quint16 address, qint8 temperature, qint8 voltageTenths)
{
    QByteArray data(8, 0);
    // Address 0x1234 is stored as 34 12, and a temperature of -10 as F6.
    data[0] = char(address & 0xFF);
    data[1] = char(address >> 8);
    data[6] = char(temperature);
    data[7] = char(voltageTenths);
    return Frame::encode(0x46, 0x87, data);
}
} // namespace

// QTest runs init and cleanup around each test function, and again around each row of a _data
// function.
class TestDongleLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void openWritesOnePing();
    void openOfMissingPortArmsNoCheck();
    void closeWithoutPortGivesReason();
    void unansweredPingReportedOnceAfterASecond();
    void answeredPingNotReported();
    void shortPingWriteReported();
    void framesHandledInArrivalOrder();
    void dataIndicationDecoded_data();
    void dataIndicationDecoded();
    void twoReportsOfOneNodeGiveOneRecord();
    void notHandled_data();
    void notHandled();
    void emptyQueueGivesEmptyPacketOnly();

private:
    bool open() { return handler->openPort(PtyPair::portName()); }
    NodeRecord* recordOf(int address);

    // Members are destroyed in reverse order, so the handler goes before the pty and the list it
    // is connected to, as in cleanup.
    std::unique_ptr<NodeList> db;
    std::unique_ptr<PtyPair> pty;
    std::unique_ptr<DongleLink> handler;
};

void TestDongleLink::init()
{
    db = std::make_unique<NodeList>();
    // The list starts with this one record: count() is 1 while no report has been stored and 2
    // after the first node's.
    auto* sink = new NodeRecord;
    sink->role = NodeRole::Sink;
    sink->y = -200;
    db->insertOrUpdate(sink, false);
    pty = std::make_unique<PtyPair>();
    // A failure here leaves init early and QTest skips the test function. The handler is still
    // null then, which cleanup's reset accepts.
    QVERIFY(pty->isValid());
    handler = std::make_unique<DongleLink>(nullptr);
    // As in the program, reports go on into the node list.
    connectReports(*handler, *db);
}

void TestDongleLink::cleanup()
{
    handler.reset();
    pty.reset();
    db.reset();
}

NodeRecord* TestDongleLink::recordOf(int address)
{
    // Address 0 is answered with null without asking the list.
    return address != 0 ? db->recordOf(address) : nullptr;
}

void TestDongleLink::openWritesOnePing()
{
    QSignalSpy notSent(handler.get(), &DongleLink::pingNotSent);
    QSignalSpy openFailed(handler.get(), &DongleLink::openFailed);
    QVERIFY(open());
    QCOMPARE(pty->read(5), pingRequest);
    // A second ping, or any trailing byte, would show up in this read.
    QCOMPARE(pty->read(1, 300), QByteArray());
    QCOMPARE(notSent.count(), 0);
    QCOMPARE(openFailed.count(), 0);
    QVERIFY(handler->closePort());
    // The first call has closed the port, so a second has nothing to close and returns false.
    QVERIFY(!handler->closePort());
}

void TestDongleLink::openOfMissingPortArmsNoCheck()
{
    QSignalSpy noPing(handler.get(), &DongleLink::noPingResponse);
    QSignalSpy openFailed(handler.get(), &DongleLink::openFailed);
    QVERIFY(!handler->openPort(QStringLiteral("ttyNOPE")));
    QCOMPARE(openFailed.count(), 1);
    QCOMPARE(openFailed.first().at(0).toString(), QStringLiteral("ttyNOPE"));
    // The reason is errno's, kept for the log.
    QCOMPARE(openFailed.first().at(1).toInt(), ENOENT);
    QCOMPARE(openFailed.first().at(2).toString(), qt_error_string(ENOENT));
    QCOMPARE(pty->read(1, 300), QByteArray());
    // 1500 ms outlasts the one-second ping check, so a check armed by the failed open would be
    // caught.
    QVERIFY(!noPing.wait(1500));
}

void TestDongleLink::closeWithoutPortGivesReason()
{
    QSignalSpy closeFailed(handler.get(), &DongleLink::closeFailed);
    QVERIFY(!handler->closePort());
    QCOMPARE(closeFailed.count(), 1);
    QVERIFY(!closeFailed.first().at(0).toString().isEmpty());
}

void TestDongleLink::unansweredPingReportedOnceAfterASecond()
{
    QSignalSpy noPing(handler.get(), &DongleLink::noPingResponse);
    QElapsedTimer timer;
    // Started before the open, so the measured time can't come out shorter than the check's own
    // delay.
    timer.start();
    QVERIFY(open());
    QVERIFY(noPing.wait(3000));
    // A coarse timer may fire up to 5 % early.
    QVERIFY2(timer.elapsed() >= 950, qPrintable(QString::number(timer.elapsed())));
    // A repeating one-second timer would fire again within these 1200 ms.
    QVERIFY(!noPing.wait(1200));
    QCOMPARE(noPing.count(), 1);
}

void TestDongleLink::answeredPingNotReported()
{
    QSignalSpy ping(handler.get(), &DongleLink::pingReceived);
    QSignalSpy noPing(handler.get(), &DongleLink::noPingResponse);
    QVERIFY(open());
    // Taking the request off the line first makes sure the response follows the ping.
    QCOMPARE(pty->read(5), pingRequest);
    QVERIFY(pty->write(pingResponse));
    QVERIFY(ping.wait());
    QVERIFY(!noPing.wait(1500));
    QCOMPARE(ping.count(), 1);
}

void TestDongleLink::shortPingWriteReported()
{
    // Output held back: the ping cannot leave within the write's time limit.
    QCOMPARE(::tcflow(pty->slave(), TCOOFF), 0);
    QSignalSpy noPing(handler.get(), &DongleLink::noPingResponse);
    QSignalSpy notSent(handler.get(), &DongleLink::pingNotSent);
    QVERIFY(open());
    QCOMPARE(::tcflow(pty->slave(), TCOON), 0);

    // Read without waiting: the signal has to be emitted before openPort returns.
    QCOMPARE(notSent.count(), 1);
    QVERIFY(!notSent.first().at(0).toString().isEmpty());
    // The open still counts, and the check judges the ping that did not go.
    QVERIFY(noPing.wait(3000));
}

void TestDongleLink::framesHandledInArrivalOrder()
{
    QStringList order;
    connect(handler.get(), &DongleLink::pingReceived, this, [&] { order << "ping"; });
    connect(handler.get(), &DongleLink::reportReceived, this, [&] { order << "data"; });
    connect(handler.get(), &DongleLink::unknownMessage, this, [&] { order << "unknown"; });
    QVERIFY(open());
    // One write carries all four frames, so several may reach the link in a single read and have
    // to be separated there.
    QVERIFY(pty->write(pingResponse + report(1, 20, 33) + Frame::encode(0x61, 0x02) +
                       report(2, 21, 33)));
    QTRY_COMPARE(order, (QStringList{"ping", "data", "unknown", "data"}));
}

void TestDongleLink::dataIndicationDecoded_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("temperature");
    QTest::addColumn<int>("voltageTenths");

    QTest::newRow("address low byte first") << report(0x1234, 21, 33) << 0x1234 << 21 << 33;
    // F6 is 246 unsigned and 246 - 256 = -10 signed, so a reader that skips the sign fails here.
    QTest::newRow("negative temperature") << report(1, qint8(0xF6), 33) << 1 << -10 << 33;
    QTest::newRow("voltage 3.0 V") << report(1, 20, 0x1E) << 1 << 20 << 30;
    QTest::newRow("highest address") << report(0xFFFF, 0, 0) << 0xFFFF << 0 << 0;
    QByteArray longer = report(1, 5, 31);
    // mid(4, 8) skips the start byte, length and two command bytes and leaves out the checksum.
    // Encoding anew fits length and checksum to 12 data bytes; temperature 5 and voltage 31 stay
    // at offsets 6 and 7.
    longer = Frame::encode(0x46, 0x87, longer.mid(4, 8) + QByteArray(4, 0x7F));
    QTest::newRow("extra data bytes unread") << longer << 1 << 5 << 31;
}

void TestDongleLink::dataIndicationDecoded()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, address);
    QFETCH(int, temperature);
    QFETCH(int, voltageTenths);

    QSignalSpy data(handler.get(), &DongleLink::reportReceived);
    QVERIFY(open());
    QVERIFY(pty->write(frame));
    QVERIFY(data.wait());
    const auto sent = data.first().at(0).value<SensorReport>();
    QCOMPARE(sent.address, address);
    QCOMPARE(sent.temperature, temperature);
    QCOMPARE(sent.voltageTenths, voltageTenths);
    // The values are checked again in the list, which the report reaches through connectReports.
    NodeRecord* record = recordOf(address);
    QVERIFY(record);
    QCOMPARE(record->temperature, temperature);
    QCOMPARE(record->voltageTenths, voltageTenths);
}

void TestDongleLink::twoReportsOfOneNodeGiveOneRecord()
{
    QSignalSpy data(handler.get(), &DongleLink::reportReceived);
    QVERIFY(open());
    QVERIFY(pty->write(report(1, 20, 33) + report(1, 22, 31)));
    QTRY_COMPARE(data.count(), 2);
    // The sink and node 1; a second record for the same address would make 3.
    QCOMPARE(db->count(), 2);
    NodeRecord* record = recordOf(1);
    QVERIFY(record);
    QCOMPARE(record->temperature, 22);
    QCOMPARE(record->voltageTenths, 31);
}

void TestDongleLink::notHandled_data()
{
    QTest::addColumn<QByteArray>("frame");
    // Shares its first command byte with the ping response 61 01, so both bytes must be compared.
    QTest::newRow("ping response's neighbour 61 02") << Frame::encode(0x61, 0x02);
    QTest::newRow("our own ping request") << pingRequest;
    // With 7 bytes the temperature F6 is present at offset 6, but the voltage at offset 7 is
    // missing.
    QTest::newRow("data indication with 7 data bytes")
        << Frame::encode(0x46, 0x87, QByteArray("\x34\x12\x00\x00\x00\x00\xF6", 7));
}

void TestDongleLink::notHandled()
{
    QFETCH(QByteArray, frame);
    QSignalSpy unknown(handler.get(), &DongleLink::unknownMessage);
    QSignalSpy ping(handler.get(), &DongleLink::pingReceived);
    QSignalSpy data(handler.get(), &DongleLink::reportReceived);
    QVERIFY(open());
    QVERIFY(pty->write(frame));
    // Waiting for this signal proves the frame was processed, which gives the zero counts below
    // their meaning.
    QVERIFY(unknown.wait());
    QCOMPARE(ping.count(), 0);
    QCOMPARE(data.count(), 0);
    QCOMPARE(db->count(), 1);
}

void TestDongleLink::emptyQueueGivesEmptyPacketOnly()
{
    QSignalSpy empty(handler.get(), &DongleLink::emptyPacket);
    QSignalSpy unknown(handler.get(), &DongleLink::unknownMessage);
    QSignalSpy ping(handler.get(), &DongleLink::pingReceived);
    QSignalSpy data(handler.get(), &DongleLink::reportReceived);
    // Called by name, so handlePacket must stay known to the meta-object system. Within one thread
    // the call is direct, and the counts can be read at once.
    QVERIFY(QMetaObject::invokeMethod(handler.get(), "handlePacket"));
    QCOMPARE(empty.count(), 1);
    QCOMPARE(unknown.count() + ping.count() + data.count(), 0);
    QCOMPARE(db->count(), 1);
}

QTEST_MAIN(TestDongleLink)
#include "tst_donglelink.moc"
