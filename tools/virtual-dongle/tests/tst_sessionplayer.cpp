/*
 * Records small sessions with SessionWriter, plays them back through SessionPlayer and compares
 * what transmit delivers with what was written. Each playback opens the file, connects to
 * transmit, then calls start() and waits for finished. Each recording gets its own file in a
 * temporary directory shared by the tests.
 */
#include "SessionPlayer.h"
#include "store/SessionWriter.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestSessionPlayer : public QObject
{
    Q_OBJECT

private slots:
    void sendsEveryFrameInOrderNotBeforeItsTime();
    void sendsSessionsLongerThanAChunk();
    void refusesAFileThatIsNotASession();

private:
    QString record(const QList<SessionFrame>& frames);

    QTemporaryDir dir;
    int files = 0;
};

// Writes the frames to a new numbered file and returns its path. finish() runs before the return,
// so the player opens a completed recording.
QString TestSessionPlayer::record(const QList<SessionFrame>& frames)
{
    const QString file = dir.filePath(QString::number(++files) + QStringLiteral(".lsmsession"));
    SessionWriter writer;
    writer.start(file, {});
    for (const SessionFrame& frame : frames)
        writer.recordFrame(frame.tMs, frame.bytes, frame.status);
    writer.finish();
    return file;
}

void TestSessionPlayer::sendsEveryFrameInOrderNotBeforeItsTime()
{
    const qint64 t0 = 1768467600000;
    // Two frames share the offset 150 ms, which tests that equal times keep their order. Frames
    // with a status other than ok must be sent as well.
    const QList<SessionFrame> frames = {
        {t0, QByteArray::fromHex("020a01"), QStringLiteral("ok")},
        {t0 + 150, QByteArray::fromHex("02ff"), QStringLiteral("bad-fcs")},
        {t0 + 150, QByteArray::fromHex("5555"), QStringLiteral("dropped")},
        {t0 + 400, QByteArray::fromHex("020b"), QStringLiteral("unknown")},
    };
    QElapsedTimer clock;
    clock.start();
    SessionPlayer player([&clock] { return clock.elapsed(); });
    QString error;
    QVERIFY2(player.open(record(frames), &error), qPrintable(error));

    QList<QByteArray> got;
    QList<qint64> at;
    connect(&player, &SessionPlayer::transmit, this, [&](const QByteArray& bytes) {
        got.append(bytes);
        at.append(clock.elapsed());
    });
    QSignalSpy finished(&player, &SessionPlayer::finished);
    // Taken before start(), so the measured delays can't come out shorter than the real ones.
    const qint64 started = clock.elapsed();
    player.start();
    QVERIFY(finished.wait(5000));

    QCOMPARE(got.size(), frames.size());
    for (int i = 0; i < frames.size(); ++i) {
        QCOMPARE(got[i], frames[i].bytes);
        // Only earliness fails: the last frame may not come before 400 ms, but may come later.
        QVERIFY2(at[i] - started >= frames[i].tMs - t0, qPrintable(QString::number(i)));
    }
    QCOMPARE(player.framesSent(), frames.size());
}

void TestSessionPlayer::sendsSessionsLongerThanAChunk()
{
    QList<SessionFrame> frames;
    // Integer division puts frames 0 to 999 on one millisecond, 1000 to 1999 on the next and the
    // last 500 on a third, so playback takes hardly any time.
    for (int i = 0; i < 2500; ++i)
        frames.append({1768467600000 + i / 1000, QByteArray::number(i), QStringLiteral("ok")});
    SessionPlayer player;
    QVERIFY(player.open(record(frames), nullptr));
    QList<QByteArray> got;
    connect(&player, &SessionPlayer::transmit, this,
            [&got](const QByteArray& bytes) { got.append(bytes); });
    QSignalSpy finished(&player, &SessionPlayer::finished);
    player.start();
    // finished may already have been emitted inside start(). wait() only notices a new emission,
    // so the count is looked at first.
    QVERIFY(finished.count() == 1 || finished.wait(5000));
    QCOMPARE(got.size(), frames.size());
    QCOMPARE(got.last(), QByteArray("2499"));
}

void TestSessionPlayer::refusesAFileThatIsNotASession()
{
    const QString file = dir.filePath(QStringLiteral("notes.txt"));
    QFile text(file);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("hello, this is not a session\n");
    text.close();
    SessionPlayer player;
    QString error;
    QVERIFY(!player.open(file, &error));
    QCOMPARE(error, QStringLiteral("Cannot open %1: it is not a session file.").arg(file));
}

QTEST_GUILESS_MAIN(TestSessionPlayer)
#include "tst_sessionplayer.moc"
