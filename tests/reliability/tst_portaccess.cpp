// A port the user may not read and write must fail to open cleanly, and
// leave the program able to open a port it may use. Root opens any device
// whatever its mode, so the refusals are tried in a child process that has
// become an ordinary user first.

#include "link/ComPort.h"
#include "protocol/DongleLink.h"
#include "support/PtyPair.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr uid_t nobody = 65534;

enum Verdict { Opened, Refused, Broken, NotNobody };

// Runs `attempt` in a child process as user nobody and returns its verdict.
template <typename F> int asNobody(F attempt)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(NotNobody);
        ::_exit(attempt());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
} // namespace

class TestPortAccess : public QObject
{
    Q_OBJECT

private slots:
    void portWithoutReadWriteAccess_data();
    void portWithoutReadWriteAccess();
    void deviceThatIsNoTerminal_data();
    void deviceThatIsNoTerminal();
};

void TestPortAccess::portWithoutReadWriteAccess_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("opens");
    QTest::newRow("no access") << 0000 << false;
    QTest::newRow("read only") << 0444 << false;
    QTest::newRow("write only") << 0222 << false;
    QTest::newRow("read and write") << 0666 << true;
}

void TestPortAccess::portWithoutReadWriteAccess()
{
    QFETCH(int, mode);
    QFETCH(bool, opens);
    if (::geteuid() != 0)
        QSKIP("needs root to hand the device to another user");

    PtyPair pty;
    QVERIFY(pty.isValid());
    const QByteArray device = ::ttyname(pty.slave());
    QVERIFY(::chmod(device.constData(), mode_t(mode)) == 0);
    // Let nobody reach the link to the device.
    QVERIFY(::chmod(QFile::encodeName(SerialLine::deviceDirectory()).constData(), 0755) == 0);

    const int verdict = asNobody([] {
        ComPort port;
        if (port.open(PtyPair::portName(), 9600))
            return port.startReader() && port.close() ? Opened : Broken;
        // A refused port starts no reader and has nothing to close.
        return !port.startReader() && !port.close() ? Refused : Broken;
    });
    QCOMPARE(verdict, opens ? Opened : Refused);

    // The program goes on: the port it may use opens and reads.
    QVERIFY(::chmod(device.constData(), 0620) == 0);
    DongleLink handler(nullptr);
    QVERIFY(handler.openPort(PtyPair::portName()));
    QCOMPARE(pty.read(5), QByteArray("\xFE\x00\x21\x01\x20", 5));
    QVERIFY(handler.closePort());
}

void TestPortAccess::deviceThatIsNoTerminal_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("plain file") << "file";
    QTest::newRow("directory") << "dir";
    QTest::newRow("dangling link") << "dangling";
}

void TestPortAccess::deviceThatIsNoTerminal()
{
    QFETCH(QString, kind);
    QTemporaryDir devices;
    const QString path = devices.filePath(QStringLiteral("ttyODD0"));
    if (kind == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == QLatin1String("dir")) {
        QVERIFY(QDir().mkdir(path));
    } else {
        QVERIFY(QFile::link(devices.filePath(QStringLiteral("gone")), path));
    }
    SerialLine::setDeviceDirectory(devices.path());

    DongleLink handler(nullptr);
    QSignalSpy noPing(&handler, &DongleLink::noPingResponse);
    QVERIFY(!handler.openPort(QStringLiteral("ttyODD0")));
    QVERIFY(!handler.closePort());
    // Nothing was armed for a port that never opened.
    QVERIFY(!noPing.wait(1500));
    SerialLine::setDeviceDirectory(QStringLiteral("/dev"));
}

QTEST_MAIN(TestPortAccess)
#include "tst_portaccess.moc"
