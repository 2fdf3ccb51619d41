/*
 * Drives a DongleEmulator with a clock the test controls and checks the bytes it puts out through
 * transmit. Input goes in through receive(), pump() releases whatever reports are due at the
 * current clock value, and a QSignalSpy gathers the output. One last case leaves the clock
 * argument out and lets start() do the pumping, so it needs the event loop.
 */
#include "DongleEmulator.h"

#include <QSignalSpy>
#include <QtTest>

class TestDongleEmulator : public QObject
{
    Q_OBJECT

private:
    // Joins the first argument of every transmit call into one stream, so a test doesn't depend on
    // how the bytes were shared out between signals.
    static QByteArray sent(const QSignalSpy& spy)
    {
        QByteArray bytes;
        for (const QList<QVariant>& call : spy)
            bytes.append(call.at(0).toByteArray());
        return bytes;
    }

private slots:
    void answersPings_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<int>("responses");
        // The last byte is the XOR of those between fe and itself: 00 ^ 21 ^ 01 = 20.
        const QByteArray ping = QByteArray::fromHex("fe00210120");
        QTest::newRow("one ping") << QList<QByteArray>{ping} << 1;
        QTest::newRow("split over three writes")
            << QList<QByteArray>{ping.left(1), ping.mid(1, 3), ping.mid(4)} << 1;
        QTest::newRow("garbage first")
            << QList<QByteArray>{QByteArray::fromHex("1234") + ping} << 1;
        QTest::newRow("two in one write") << QList<QByteArray>{ping + ping} << 2;
        // One bit off the right check byte 20, so the frame must go unanswered.
        QTest::newRow("bad check byte")
            << QList<QByteArray>{QByteArray::fromHex("fe00210121")} << 0;
        QTest::newRow("other command") << QList<QByteArray>{QByteArray::fromHex("fe00210222")} << 0;
    }
    void answersPings()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(int, responses);
        DongleEmulator dongle(NetworkOptions{}, [] { return qint64(0); });
        QSignalSpy spy(&dongle, &DongleEmulator::transmit);
        for (const QByteArray& chunk : chunks)
            dongle.receive(chunk);
        // With zero responses repeated() gives an empty array, so those rows demand total silence.
        QCOMPARE(sent(spy), QByteArray::fromHex("fe00610160").repeated(responses));
        QCOMPARE(dongle.stats().pingsAnswered, responses);
    }

    // Reports go out as the injected clock reaches them, not before.
    void sendsReportsAsTheClockMoves()
    {
        // The lambda captures this variable by reference, so assigning to it moves the emulator's
        // time.
        qint64 now = 0;
        NetworkOptions options;
        options.nodes = 20;
        options.reportIntervalMs = 1000;
        DongleEmulator dongle(options, [&now] { return now; });
        QSignalSpy spy(&dongle, &DongleEmulator::transmit);
        dongle.pump();
        QCOMPARE(spy.count(), 0);

        now = 1000; // every node that joins at once has reported by now
        dongle.pump();
        DongleWire::FrameSplitter splitter;
        QSet<int> heard;
        const QList<QByteArray> frames = splitter.feed(sent(spy));
        for (const QByteArray& frame : frames)
            heard.insert(quint8(frame[3]) | quint8(frame[4]) << 8);
        // Late joiners have a joinAtMs above 0 and must not be among the addresses heard.
        int joined = 0;
        for (const SimNode& node : dongle.network().nodes())
            joined += node.joinAtMs == 0;
        QCOMPARE(heard.size(), joined);
        QCOMPARE(dongle.stats().reportsSent, frames.size());
    }

    void unpluggedSendsAndAnswersNothing()
    {
        qint64 now = 0;
        DongleEmulator dongle(NetworkOptions{}, [&now] { return now; });
        QSignalSpy spy(&dongle, &DongleEmulator::transmit);
        dongle.setPluggedIn(false);
        now = 60000;
        dongle.pump();
        dongle.receive(DongleWire::pingRequest());
        QCOMPARE(spy.count(), 0);

        // Back in: what fell due meanwhile is gone, new reports flow.
        dongle.setPluggedIn(true);
        dongle.pump();
        QCOMPARE(spy.count(), 0);
        // Ten seconds after the replug the pump has something to send again, and exactly one
        // transmit is expected from it.
        now = 70000;
        dongle.pump();
        QCOMPARE(spy.count(), 1);
        dongle.receive(DongleWire::pingRequest());
        QCOMPARE(spy.last().at(0).toByteArray(), DongleWire::pingResponse());
    }

    void runsOnItsTimer()
    {
        NetworkOptions options;
        options.reportIntervalMs = 100;
        DongleEmulator dongle(options);
        QSignalSpy spy(&dongle, &DongleEmulator::transmit);
        dongle.start(10);
        QVERIFY(spy.wait(2000));
        dongle.stop();
    }
};

QTEST_GUILESS_MAIN(TestDongleEmulator)
#include "tst_dongleemulator.moc"
