#include "link/SerialLine.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

QString deviceDir = QStringLiteral("/dev");

bool speedFor(int baudRate, speed_t& speed)
{
    static const struct
    {
        int rate;
        speed_t speed;
    } speeds[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
                  {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
    for (const auto& s : speeds) {
        if (s.rate == baudRate) {
            speed = s.speed;
            return true;
        }
    }
    return false;
}

// Whole milliseconds left until the deadline, rounded up so that poll never
// returns early and makes the caller spin.
int msUntil(Clock::time_point deadline)
{
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    return int(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

enum class Wait { Ready, NotYet, Expired, Failed };

// One bounded wait on the line; NotYet (poll timed out or was interrupted)
// means: look at the deadline again and wait on.
Wait waitFor(int fd, short events, Clock::time_point until, short& revents)
{
    const int waitMs = msUntil(until);
    if (waitMs == 0)
        return Wait::Expired;
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, waitMs);
    revents = p.revents;
    if (ready < 0)
        return errno == EINTR ? Wait::NotYet : Wait::Failed;
    if (ready == 0)
        return Wait::NotYet;
    return (revents & POLLNVAL) ? Wait::Failed : Wait::Ready;
}

void release(int fd, bool exclusive)
{
    if (exclusive)
        ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

bool configure(int fd, speed_t speed)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    tio.c_iflag |= IGNBRK;
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    // With VMIN 1 a non-blocking read tells "no data yet" (EAGAIN) from
    // end of file (0).
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0)
        return false;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        return false;

    // tcsetattr succeeds when any of the settings took; check the ones we need.
    termios now{};
    if (::tcgetattr(fd, &now) != 0)
        return false;
    const tcflag_t frameBits = CSIZE | PARENB | CSTOPB | CRTSCTS;
    return (now.c_cflag & frameBits) == (tio.c_cflag & frameBits) && ::cfgetispeed(&now) == speed &&
           ::cfgetospeed(&now) == speed;
}
} // namespace

SerialLine::~SerialLine()
{
    close();
}

bool SerialLine::isValidName(const QString& name)
{
    if (name.isEmpty())
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'_' || c == u'-' || c == u'.';
    });
}

void SerialLine::setDeviceDirectory(const QString& dir)
{
    deviceDir = dir;
}

QString SerialLine::deviceDirectory()
{
    return deviceDir;
}

bool SerialLine::open(const QString& name, int baudRate)
{
    speed_t speed = B0;
    error = 0;
    if (fd >= 0)
        return fail(EBUSY);
    // A name that could reach outside the device directory names no port of ours.
    if (!isValidName(name))
        return fail(ENOENT);
    if (!speedFor(baudRate, speed))
        return fail(EINVAL);

    const QByteArray path = QFile::encodeName(deviceDir + u'/' + name);
    const int f = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (f < 0)
        return fail(errno);

    // Nobody else may use the port while we hold it: the advisory lock stops
    // cooperating programs (and root, which TIOCEXCL does not stop), and an
    // exclusive flag already set means another program holds the tty.
    int alreadyExclusive = 0;
    if (::flock(f, LOCK_EX | LOCK_NB) != 0 ||
        (::ioctl(f, TIOCGEXCL, &alreadyExclusive) == 0 && alreadyExclusive)) {
        release(f, false);
        return fail(EBUSY);
    }
    if (::ioctl(f, TIOCEXCL) != 0) {
        const int code = errno;
        release(f, false);
        return fail(code);
    }
    errno = 0;
    if (!configure(f, speed)) {
        const int code = errno ? errno : EINVAL;
        release(f, true);
        return fail(code);
    }

    // The dongle wants DTR and RTS low; a pty has no modem lines, which is fine.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(f, TIOCMBIC, &lines);
    ::tcflush(f, TCIOFLUSH);
    fd = f;
    return true;
}

bool SerialLine::fail(int code)
{
    error = code;
    return false;
}

QString SerialLine::errorString() const
{
    return error ? qt_error_string(error) : QString();
}

bool SerialLine::close()
{
    if (fd < 0)
        return false;
    ::tcflush(fd, TCIOFLUSH);
    release(fd, true);
    fd = -1;
    return true;
}

int SerialLine::read(quint8* dst, int max)
{
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(readTotalMs);
    auto lastByte = start;
    int got = 0;
    bool failed = fd < 0;

    while (!failed && got < max) {
        auto until = deadline;
        if (got > 0)
            until = std::min(deadline, lastByte + std::chrono::milliseconds(readIntervalMs));
        short revents = 0;
        const Wait wait = waitFor(fd, POLLIN, until, revents);
        if (wait == Wait::Expired)
            break;
        if (wait != Wait::Ready) {
            failed = wait == Wait::Failed;
            continue;
        }

        const ssize_t n = ::read(fd, dst + got, size_t(max - got));
        if (n > 0) {
            got += int(n);
            lastByte = Clock::now();
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN) ||
                   (revents & (POLLHUP | POLLERR))) {
            // End of file or an error: the device is gone.
            failed = true;
        }
    }

    if (failed && got == 0)
        std::this_thread::sleep_until(deadline);
    return got;
}

int SerialLine::write(const char* bytes, int count)
{
    if (fd < 0 || count <= 0)
        return 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(writeTotalMs);
    int done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, bytes + done, size_t(count - done));
        if (n > 0) {
            done += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            break;
        short revents = 0;
        const Wait wait = waitFor(fd, POLLOUT, deadline, revents);
        if (wait == Wait::Expired || wait == Wait::Failed ||
            (wait == Wait::Ready && (revents & (POLLERR | POLLHUP))))
            break;
    }
    return done;
}
