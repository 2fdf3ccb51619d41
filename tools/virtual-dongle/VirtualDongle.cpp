#include "VirtualDongle.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Bytes we hold back while the monitor does not read; past this the line drops
// them, as a real UART's buffer would.
constexpr int maxOutgoing = 16 * 1024;

void say(const QString& text)
{
    std::fprintf(stderr, "virtual dongle: %s\n", qPrintable(text));
}
} // namespace

VirtualDongle::VirtualDongle(const NetworkOptions& options, QObject* parent)
    : QObject(parent), emulator(options)
{
    connect(&emulator, &DongleEmulator::transmit, this, &VirtualDongle::writeToMonitor);
    connect(&emulator, &DongleEmulator::pingAnswered, this, [this] {
        say(QStringLiteral("answered a ping on %1").arg(devNode()));
        emit pingAnswered();
    });
    connect(&replugTimer, &QTimer::timeout, this, [this] {
        if (!isPluggedIn())
            return;
        unplug();
        QTimer::singleShot(unpluggedMs, this, [this] {
            QString error;
            if (!plugIn(&error)) {
                say(QStringLiteral("could not plug the dongle back in: %1").arg(error));
                finish(1);
            }
        });
    });
    connect(&monitor, &QProcess::finished, this, &VirtualDongle::monitorFinished);
    monitor.setProcessChannelMode(QProcess::ForwardedChannels);
    emulator.setPluggedIn(false);
    emulator.start();
}

VirtualDongle::~VirtualDongle()
{
    if (monitor.state() != QProcess::NotRunning) {
        monitor.kill();
        monitor.waitForFinished(2000);
    }
}

QString VirtualDongle::devNode() const
{
    return QStringLiteral("/dev/") + ttyName;
}

bool VirtualDongle::plugIn(QString* error)
{
    QFile file(QStringLiteral(":/virtual-dongle/dongle.umockdev"));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("the device description is missing");
        return false;
    }
    // Every plug gets a new tty name and USB device number: a node name that
    // the testbed has seen once cannot be added again.
    const int index = plugs++;
    ttyName = QStringLiteral("ttyACM%1").arg(index);
    QByteArray description = file.readAll();
    description.replace("@TTY@", ttyName.toUtf8());
    description.replace("@MINOR@", QByteArray::number(index));
    description.replace("@DEVNUM@", QByteArray::number(index + 2).rightJustified(3, '0'));

    // The tty's ioctls must reach the pty before the device is announced:
    // adding it sends the "add" uevents, and a monitor that opens the port at
    // once would otherwise meet the testbed's own handler, which refuses
    // TIOCEXCL ("Inappropriate ioctl for device").
    if (!testbed.passIoctlsThrough(devNode(), error) || !testbed.addDevices(description, error))
        return false;
    const QString base = QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2");
    usbPath = base;
    interfacePath = base + QStringLiteral("/1-2:1.0");
    ttyPath = interfacePath + QStringLiteral("/tty/") + ttyName;

    fd = testbed.deviceFd(devNode());
    if (fd < 0) {
        *error = QStringLiteral("the testbed gave no pty for %1").arg(devNode());
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(readNotifier, &QSocketNotifier::activated, this, &VirtualDongle::readFromMonitor);
    writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    writeNotifier->setEnabled(false);
    connect(writeNotifier, &QSocketNotifier::activated, this, &VirtualDongle::flush);
    emulator.setPluggedIn(true);
    say(QStringLiteral("plugged in as %1 (\"Quillon Application UART\")").arg(devNode()));
    return true;
}

void VirtualDongle::unplug()
{
    if (!isPluggedIn())
        return;
    emulator.setPluggedIn(false);
    delete readNotifier;
    readNotifier = nullptr;
    delete writeNotifier;
    writeNotifier = nullptr;
    outgoing.clear();
    // Children first, as the kernel does; each device is announced before it
    // goes, since the testbed cannot send a uevent for a device it no longer has.
    for (const QString& path : {ttyPath, interfacePath, usbPath}) {
        testbed.uevent(path, "remove");
        testbed.removeDevice(path);
    }
    fd = -1;
    ++replugs;
    say(QStringLiteral("unplugged %1").arg(devNode()));
}

void VirtualDongle::setReplugPeriod(int seconds)
{
    if (seconds > 0)
        replugTimer.start(seconds * 1000);
    else
        replugTimer.stop();
}

void VirtualDongle::readFromMonitor()
{
    char buffer[256];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            emulator.receive(QByteArray(buffer, int(count)));
            continue;
        }
        if (count < 0 && errno == EIO && readNotifier) {
            // Nobody has the port open: the pty reports EIO until someone does.
            readNotifier->setEnabled(false);
            QTimer::singleShot(200, readNotifier, [n = readNotifier] { n->setEnabled(true); });
        }
        return;
    }
}

void VirtualDongle::silenceNetwork()
{
    emulator.stop();
}

void VirtualDongle::writeToMonitor(const QByteArray& bytes)
{
    if (outgoing.size() + bytes.size() > maxOutgoing)
        outgoing.clear(); // keep the freshest reports; the monitor resyncs on the next start byte
    outgoing.append(bytes);
    flush();
}

void VirtualDongle::flush()
{
    while (!outgoing.isEmpty() && fd >= 0) {
        const ssize_t count = ::write(fd, outgoing.constData(), size_t(outgoing.size()));
        if (count <= 0)
            break;
        outgoing.remove(0, count);
    }
    if (writeNotifier)
        writeNotifier->setEnabled(!outgoing.isEmpty());
}

bool VirtualDongle::startMonitor(const QString& program, const QStringList& arguments,
                                 QString* error)
{
    monitor.start(program, arguments);
    if (!monitor.waitForStarted(10000)) {
        *error = monitor.errorString();
        return false;
    }
    say(QStringLiteral("started %1").arg(program));
    return true;
}

void VirtualDongle::monitorFinished(int exitCode, QProcess::ExitStatus status)
{
    if (finishing)
        return;
    if (status == QProcess::CrashExit) {
        say(QStringLiteral("the monitor crashed"));
        exitCode = 1;
    } else {
        say(QStringLiteral("the monitor ended with exit code %1").arg(exitCode));
    }
    finish(exitCode);
}

void VirtualDongle::finish(int exitCode)
{
    if (finishing)
        return;
    finishing = true;
    if (monitor.state() != QProcess::NotRunning) {
        monitor.terminate();
        if (!monitor.waitForFinished(5000)) {
            monitor.kill();
            monitor.waitForFinished(2000);
        }
    }
    say(summary());
    QCoreApplication::exit(exitCode);
}

QString VirtualDongle::summary() const
{
    const DongleEmulator::Stats& s = emulator.stats();
    return QStringLiteral("answered %1 pings, sent %2 reports (%3 corrupted), replugged %4 times")
        .arg(s.pingsAnswered)
        .arg(s.reportsSent)
        .arg(s.corruptedSent)
        .arg(replugs);
}
