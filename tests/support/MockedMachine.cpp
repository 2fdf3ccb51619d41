/*
 * Plugs mock USB serial devices into a umockdev testbed and lets a test act as the far end of each
 * line. plug() fills in a description template, adds it to the testbed, then takes the pty behind
 * the device node and sets an inotify watch on the node. From then on the pty carries the bytes
 * both ways, and the watch tells how often the port was opened and closed. An unplugged device
 * stays in the machine's list, so what it received can still be read.
 */
#include "support/MockedMachine.h"

#include "DongleWire.h"
#include "link/PortEntry.h"

#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {
struct KindInfo
{
    const char* file;
    const char* ttyPrefix;
    const char* description; // as udev's ID_MODEL reads with spaces
};

// Indexed by Kind in plug(), so the order has to follow that enum.
const KindInfo kinds[] = {
    {"dongle.umockdev", "ttyACM", "Quillon Application UART"},
    {"serial-adapter.umockdev", "ttyUSB", "FT232R USB UART"},
};
} // namespace

// Closes only the watch; the pty end came from the testbed and is not closed here.
PluggedDevice::~PluggedDevice()
{
    if (watchFd >= 0)
        ::close(watchFd);
}

QString PluggedDevice::entry() const
{
    return portEntry(description, ttyName);
}

QString PluggedDevice::nodeFile() const
{
    // The testbed takes /dev/<name> to a link in its own directory.
    return QFile::decodeName(qgetenv("UMOCKDEV_DIR")) + QStringLiteral("/dev/") + ttyName;
}

bool PluggedDevice::send(const QByteArray& bytes)
{
    return fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
}

bool PluggedDevice::answerPing()
{
    return send(DongleWire::pingResponse());
}

bool PluggedDevice::report(quint16 address, qint8 temperature, qint8 voltageTenths)
{
    return send(DongleWire::dataIndication(address, temperature, voltageTenths));
}

// Returns everything received since the device was plugged in, not just what is new; each call
// first adds what is waiting in the pty.
QByteArray PluggedDevice::written()
{
    char buffer[256];
    ssize_t count = 0;
    // The pty end is non-blocking; EIO only means that the port is not open.
    while (fd >= 0 && (count = ::read(fd, buffer, sizeof buffer)) > 0)
        received.append(buffer, int(count));
    return received;
}

// Counts over the joined bytes, so a request that arrived in two pieces is still found. The number
// never goes down.
int PluggedDevice::pingRequests()
{
    return int(written().count(DongleWire::pingRequest()));
}

int PluggedDevice::opens()
{
    readWatch();
    return openCount;
}

// After two opens and one close the port is still held; when the counts are equal it is free.
bool PluggedDevice::isHeldOpen()
{
    readWatch();
    return openCount > closeCount;
}

// Adds the waiting events to the two counters. Both are brought up to date in one pass, so either
// query may come first.
void PluggedDevice::readWatch()
{
    alignas(inotify_event) char buffer[4096];
    ssize_t count = 0;
    while (watchFd >= 0 && (count = ::read(watchFd, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            openCount += (event->mask & IN_OPEN) != 0;
            closeCount += (event->mask & IN_CLOSE) != 0;
            // Events vary in size: a fixed header, then len bytes of name. Stepping by the header
            // alone would misread the next event if a name were present.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

MockedMachine::~MockedMachine()
{
    // Devices that are already unplugged are passed over by unplug().
    for (const auto& device : devices)
        unplug(device.get());
}

PluggedDevice* MockedMachine::plug(Kind kind)
{
    const KindInfo& info = kinds[kind];
    QFile file(QLatin1String(LSM_MOCK_DATA_DIR "/") + QLatin1String(info.file));
    if (!file.open(QIODevice::ReadOnly)) {
        lastError = file.fileName() + QStringLiteral(": ") + file.errorString();
        return nullptr;
    }
    // The counters only go up, so a device plugged in again gets a new port and tty name.
    const int port = ++usbPorts;
    const int minor = kind == Dongle ? acmPorts++ : usbSerialPorts++;
    std::unique_ptr<PluggedDevice> device(new PluggedDevice);
    device->ttyName = QLatin1String(info.ttyPrefix) + QString::number(minor);
    device->description = QLatin1String(info.description);

    QByteArray description = file.readAll();
    // For port 1 and minor 0 of a dongle this gives 1-1, ttyACM0, device number 002 and serial
    // LSM0001.
    description.replace("@PORT@", "1-" + QByteArray::number(port));
    description.replace("@TTY@", device->ttyName.toLatin1());
    description.replace("@MINOR@", QByteArray::number(minor));
    description.replace("@DEVNUM@", QByteArray::number(port + 1).rightJustified(3, '0'));
    description.replace("@SERIAL@", "LSM" + QByteArray::number(port).rightJustified(4, '0'));
    // Runs after the placeholders are filled, so the paths kept are the ones the testbed knows.
    // unplug() walks them backwards, which relies on the template listing parents before children.
    const QRegularExpression pathLine(QStringLiteral("^P: (.*)$"),
                                      QRegularExpression::MultilineOption);
    for (auto it = pathLine.globalMatch(QString::fromLatin1(description)); it.hasNext();)
        device->sysPaths.append(QStringLiteral("/sys") + it.next().captured(1));

    const QString node = QStringLiteral("/dev/") + device->ttyName;
    if (!testbed.addDevices(description, &lastError) ||
        !testbed.passIoctlsThrough(node, &lastError))
        return nullptr;
    device->fd = testbed.deviceFd(node);
    if (device->fd < 0) {
        lastError = QStringLiteral("the testbed gave no pty for ") + node;
        return nullptr;
    }
    ::fcntl(device->fd, F_SETFL, ::fcntl(device->fd, F_GETFL) | O_NONBLOCK);
    // Non-blocking, so that readWatch() returns when no event is waiting.
    device->watchFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (device->watchFd < 0 ||
        ::inotify_add_watch(device->watchFd, QFile::encodeName(node).constData(),
                            IN_OPEN | IN_CLOSE) < 0) {
        lastError = QStringLiteral("cannot watch ") + node + QStringLiteral(": ") +
                    QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    devices.push_back(std::move(device));
    return devices.back().get();
}

void MockedMachine::unplug(PluggedDevice* device)
{
    if (!device || !device->isPluggedIn())
        return;
    // Collects the last bytes while the pty is still there.
    device->written();
    // Children first, as the kernel does; the testbed can only announce a
    // device that it still has.
    for (auto path = device->sysPaths.crbegin(); path != device->sysPaths.crend(); ++path) {
        testbed.uevent(*path, "remove");
        testbed.removeDevice(*path);
    }
    // From here on send() fails and written() returns only what was collected.
    device->fd = -1;
}
