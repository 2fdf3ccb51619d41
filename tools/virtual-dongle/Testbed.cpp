#include "Testbed.h"

#include <QFile>
#include <umockdev.h>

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
    if (error)
        *error = QString::fromUtf8(gerror ? gerror->message : "unknown error");
    if (gerror)
        g_error_free(gerror);
    return false;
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
