/*
 * Runs a SerialLine against a pseudo-terminal, so that opening, line settings, reading, writing
 * and closing are checked without hardware. A test writes or reads at the far end through PtyPair
 * and compares what SerialLine delivers, or looks at the terminal itself through the slave
 * descriptor. Failures show as return values: false from open and close, and 0 bytes from read and
 * write. Reads are also timed, since an empty one has to last as long as readTotalMs says.
 */
#include "link/SerialLine.h"
#include "support/PtyPair.h"

#include <QElapsedTimer>
#include <QTest>
#include <cerrno>
#include <termios.h>

class TestSerialLine : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void missingPortFails();
    void lineSettings();
    void inputQueueFlushedAtOpen();
    void secondOpenOfHeldPortFails();
    void writeReachesFarEnd();
    void readReturnsAtMostMax();
    void quietLineReadTimesOut();
    void writeGivesUpWhenOutputIsStuck();
    void vanishedPortReadWaitsOutTimeout();
    void closeMakesReadsFail();
};

void TestSerialLine::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("ttyACM0") << "ttyACM0" << true;
    QTest::newRow("ttyUSB12") << "ttyUSB12" << true;
    QTest::newRow("dots dashes underscores") << "tty_x-1.0" << true;
    QTest::newRow("empty") << "" << false;
    // A slash is refused, so a name can neither reach a directory below /dev nor climb out of it.
    QTest::newRow("path into /dev") << "pts/0" << false;
    QTest::newRow("path out of /dev") << "../etc/passwd" << false;
    QTest::newRow("space") << "tty ACM0" << false;
    // A letter by Unicode rules but not in ASCII, which a general letter test would let through.
    QTest::newRow("non-ASCII letter") << QString::fromUtf8("tty\u00c4") << false;
}

void TestSerialLine::names()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(SerialLine::isValidName(name), valid);
    if (!valid) {
        // open() has to refuse the name by itself, without relying on a caller to ask
        // isValidName() first.
        SerialLine line;
        QVERIFY(!line.open(name, 9600));
        QVERIFY(!line.isOpen());
    }
}

void TestSerialLine::missingPortFails()
{
    PtyPair pty;
    SerialLine line;
    QVERIFY(!line.open(QStringLiteral("ttyNOPE"), 9600));
    QVERIFY(!line.isOpen());
    QCOMPARE(line.lastError(), ENOENT);
    QCOMPARE(line.errorString(), qt_error_string(ENOENT));
    // Closing a line that never opened reports false.
    QVERIFY(!line.close());
}

void TestSerialLine::lineSettings()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    // Start from a line that has all the things the port must turn off.
    termios tio{};
    // Terminal settings belong to the device, not to a descriptor. What is set here is what open()
    // finds, and what open() sets can be read back here.
    QCOMPARE(::tcgetattr(pty.slave(), &tio), 0);
    tio.c_lflag |= ICANON | ECHO | ISIG;
    tio.c_iflag |= IXON | IXOFF | ICRNL;
    tio.c_oflag |= OPOST;
    tio.c_cflag |= PARENB | CSTOPB | CRTSCTS;
    ::cfsetspeed(&tio, B115200);
    QCOMPARE(::tcsetattr(pty.slave(), TCSANOW, &tio), 0);

    SerialLine line;
    QVERIFY(line.open(PtyPair::portName(), 9600));
    QCOMPARE(::tcgetattr(pty.slave(), &tio), 0);
    QCOMPARE(::cfgetispeed(&tio), speed_t(B9600));
    QCOMPARE(::cfgetospeed(&tio), speed_t(B9600));
    QCOMPARE(tio.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    // CREAD turns the receiver on, and CLOCAL ignores the modem control lines, so a port without a
    // carrier signal still works.
    QCOMPARE(tio.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
    QCOMPARE(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INPCK), tcflag_t(0));
    QCOMPARE(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), tcflag_t(0));
    QCOMPARE(tio.c_oflag & OPOST, tcflag_t(0));
}

void TestSerialLine::inputQueueFlushedAtOpen()
{
    PtyPair pty;
    // Sent before the open, these bytes wait in the input queue. If open() kept them, the read
    // below would begin with "stale".
    QVERIFY(pty.write("stale"));
    SerialLine line;
    QVERIFY(line.open(PtyPair::portName(), 9600));
    QVERIFY(pty.write("fresh"));
    quint8 buffer[255];
    const int n = line.read(buffer, 255);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(buffer), n), QByteArray("fresh"));
}

void TestSerialLine::secondOpenOfHeldPortFails()
{
    PtyPair pty;
    SerialLine first;
    SerialLine second;
    QVERIFY(first.open(PtyPair::portName(), 9600));
    QVERIFY(!second.open(PtyPair::portName(), 9600));
    // The error must tell a held port from a missing one, which gives ENOENT.
    QCOMPARE(second.lastError(), EBUSY);
    QVERIFY(first.close());
    QVERIFY(second.open(PtyPair::portName(), 9600));
    // A good open forgets the earlier failure.
    QCOMPARE(second.lastError(), 0);
    QVERIFY(second.errorString().isEmpty());
}

void TestSerialLine::writeReachesFarEnd()
{
    PtyPair pty;
    SerialLine line;
    QVERIFY(line.open(PtyPair::portName(), 9600));
    // 0x0A would become CR LF if output processing were left on.
    const QByteArray sent("\xFE\x00\x0A\x0D\x11\x13", 6);
    // The length is passed because the data holds a zero byte. 0x11 and 0x13 are XON and XOFF,
    // which must travel as plain data.
    QCOMPARE(line.write(sent.constData(), int(sent.size())), 6);
    QCOMPARE(pty.read(6), sent);
}

void TestSerialLine::readReturnsAtMostMax()
{
    PtyPair pty;
    SerialLine line;
    QVERIFY(line.open(PtyPair::portName(), 9600));
    QVERIFY(pty.write(QByteArray(300, 0x55)));
    quint8 buffer[300];
    // 300 bytes are waiting: the first read takes 255, and the remaining 45 stay queued for the
    // second.
    QCOMPARE(line.read(buffer, 255), 255);
    QCOMPARE(line.read(buffer, 255), 45);
}

void TestSerialLine::quietLineReadTimesOut()
{
    PtyPair pty;
    SerialLine line;
    QVERIFY(line.open(PtyPair::portName(), 9600));
    quint8 buffer[255];
    // Nothing there: the read ends empty once its time is up.
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(line.read(buffer, 255), 0);
    // The 10 ms of slack allow for a wait that ends slightly early by this timer.
    QVERIFY(timer.elapsed() >= SerialLine::readTotalMs - 10);
}

void TestSerialLine::writeGivesUpWhenOutputIsStuck()
{
    PtyPair pty;
    SerialLine line;
    QVERIFY(line.open(PtyPair::portName(), 9600));
    // Stopping output on the terminal leaves the write nowhere to put its bytes. It has to come
    // back with 0 instead of blocking for good.
    QCOMPARE(::tcflow(pty.slave(), TCOOFF), 0);
    QCOMPARE(line.write("\xFE\x00\x21\x01\x20", 5), 0);
    QCOMPARE(::tcflow(pty.slave(), TCOON), 0);
    // The failed write must not spoil the line: once output runs again, the same five bytes go
    // through.
    QCOMPARE(line.write("\xFE\x00\x21\x01\x20", 5), 5);
}

void TestSerialLine::vanishedPortReadWaitsOutTimeout()
{
    PtyPair pty;
    SerialLine line;
    QVERIFY(line.open(PtyPair::portName(), 9600));
    pty.vanish();
    quint8 buffer[255];
    // A read on a gone port must still take its full time, or a caller reading in a loop would
    // spin. The second pass shows that this holds for later reads too.
    for (int i = 0; i < 2; ++i) {
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(line.read(buffer, 255), 0);
        QVERIFY2(timer.elapsed() >= SerialLine::readTotalMs - 10,
                 qPrintable(QString::number(timer.elapsed())));
    }
}

void TestSerialLine::closeMakesReadsFail()
{
    PtyPair pty;
    SerialLine line;
    QVERIFY(line.open(PtyPair::portName(), 9600));
    QVERIFY(line.close());
    QVERIFY(!line.isOpen());
    // Bytes arriving after the close must not show up in the read below.
    QVERIFY(pty.write("late"));
    quint8 buffer[255];
    QCOMPARE(line.read(buffer, 255), 0);
    QCOMPARE(line.write("x", 1), 0);
    QVERIFY(!line.close());
}

QTEST_APPLESS_MAIN(TestSerialLine)
#include "tst_serialline.moc"
