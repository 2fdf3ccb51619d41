#pragma once

#include "app/CaptureController.h"

#include <QCoreApplication>
#include <QPointer>
#include <QString>

class QMainWindow;
class QMessageBox;

// Why the port refused its last open, told when the capture asks: a box for a
// start the user asked for, the status bar for one made after a device change.
// An open port takes back whatever was told.
class OpenFailureNotice
{
    Q_DECLARE_TR_FUNCTIONS(OpenFailureNotice)

public:
    explicit OpenFailureNotice(QMainWindow& window);

    // An attempt on port begins; its reason, if any, comes through noteFailed.
    void begin(const QString& port);
    void noteFailed(const QString& port, int errorCode, const QString& reason);
    void show(CaptureHost::StartCause cause);
    void withdraw();

private:
    QMainWindow& window;
    QString port;
    int errorCode = 0;
    QString reason;
    QPointer<QMessageBox> box;
    // On the status bar until a port opens or another message takes its place.
    QString note;
};
