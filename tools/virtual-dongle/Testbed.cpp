/*
 * Runs a umockdev testbed and hands GLib errors on as QString messages. An instance owns one
 * testbed from constructor to destructor, and its methods work on that one. passIoctlsThrough()
 * replaces a node's ioctl handler, after which runOnClientSide() has the client execute its own
 * ioctls. It works by node path, so it can be called before addDevices() announces the device.
 */
#include "Testbed.h"

#include <QFile>
#include <cerrno>
#include <umockdev.h>

namespace {
// Runs the client's ioctl on its own end of the pty, as the kernel would.
gboolean runOnClientSide(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer)
{
    gint clientErrno = 0;
    GError* error = nullptr;
    const gint result = umockdev_ioctl_client_execute(client, &clientErrno, &error);
    // An error here means the exchange with the client failed, so it gets ENOTTY instead of
    // waiting on. An ioctl that merely fails takes the other branch and keeps its own errno.
    if (error) {
        g_error_free(error);
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
    } else {
        umockdev_ioctl_client_complete(client, result, clientErrno);
    }
    // TRUE marks the request as answered, so no further handler answers it again.
    return TRUE;
}

// Takes over gerror and frees it, even when the caller passes no string.
void setError(QString* error, GError* gerror)
{
    if (error)
        *error = QString::fromUtf8(gerror ? gerror->message : "unknown error");
    if (gerror)
        g_error_free(gerror);
}
} // namespace

bool Testbed::hasPreload()
{
    // umockdev_in_mock_environment() only turns true once a testbed exists,
    // and remembers its first answer; the loaded libraries tell at any time.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libumockdev-preload.so");
}

Testbed::Testbed() : bed(umockdev_testbed_new()) {}

Testbed::~Testbed()
{
    g_object_unref(bed);
}

bool Testbed::addDevices(const QByteArray& description, QString* error)
{
    GError* gerror = nullptr;
    if (umockdev_testbed_add_from_string(bed, description.constData(), &gerror))
        return true;
    setError(error, gerror);
    return false;
}

bool Testbed::passIoctlsThrough(const QString& devNode, QString* error)
{
    UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(runOnClientSide), nullptr);
    GError* gerror = nullptr;
    const QByteArray node = devNode.toUtf8();
    // Drops a handler set earlier; having none is fine, so the result is ignored.
    umockdev_testbed_detach_ioctl(bed, node.constData(), nullptr);
    const bool attached = umockdev_testbed_attach_ioctl(bed, node.constData(), handler, &gerror);
    // Gives up our own reference; an attached handler is kept by the testbed.
    g_object_unref(handler);
    if (!attached)
        setError(error, gerror);
    return attached;
}

void Testbed::uevent(const QString& sysPath, const char* action)
{
    umockdev_testbed_uevent(bed, sysPath.toUtf8().constData(), action);
}

void Testbed::removeDevice(const QString& sysPath)
{
    umockdev_testbed_remove_device(bed, sysPath.toUtf8().constData());
}

int Testbed::deviceFd(const QString& devNode)
{
    return umockdev_testbed_get_dev_fd(bed, devNode.toUtf8().constData());
}
