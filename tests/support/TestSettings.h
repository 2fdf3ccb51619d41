#pragma once

#include "model/Settings.h"

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

// Points the per-user settings store and the data folder (sessions, sites)
// at a fresh temporary directory for the lifetime of the object, so tests
// never read or write the user's real options and sessions, nor each other's
// when they run at once.
class TestSettings
{
public:
    TestSettings()
        : hadDataHome(qEnvironmentVariableIsSet("XDG_DATA_HOME")),
          dataHome(qgetenv("XDG_DATA_HOME"))
    {
        Settings::setIdentity();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        QSettings().clear();
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    }
    ~TestSettings()
    {
        if (hadDataHome)
            qputenv("XDG_DATA_HOME", dataHome);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    TestSettings(const TestSettings&) = delete;
    TestSettings& operator=(const TestSettings&) = delete;

    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
    const bool hadDataHome;
    const QByteArray dataHome;
};
