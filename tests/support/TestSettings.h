#pragma once

#include "model/Settings.h"

#include <QSettings>
#include <QTemporaryDir>

// Points the per-user settings store at a fresh temporary directory for the
// lifetime of the object, so tests never read or write the user's real options.
class TestSettings
{
public:
    TestSettings()
    {
        Settings::setIdentity();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        QSettings().clear();
    }
    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
};
