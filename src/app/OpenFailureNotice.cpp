#include "app/OpenFailureNotice.h"

#include "app/MessageBox.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>

#include <cerrno>

OpenFailureNotice::OpenFailureNotice(QMainWindow& window) : window(window) {}

void OpenFailureNotice::begin(const QString& portName)
{
    noteFailed(portName, 0, QString());
}

void OpenFailureNotice::noteFailed(const QString& portName, int code, const QString& why)
{
    port = portName;
    errorCode = code;
    reason = why;
}

void OpenFailureNotice::show(CaptureHost::StartCause cause)
{
    withdraw();
    if (cause == CaptureHost::StartCause::DeviceChange) {
        // No box for a start the user did not ask for: the next plug or unplug
        // tries again, and a box would outlive the capture that follows.
        note = reason.isEmpty()
                   ? tr("Not able to open %1. Trying again at the next device change.").arg(port)
                   : tr("Not able to open %1: %2. Trying again at the next device "
                        "change.")
                         .arg(port, reason);
        window.statusBar()->showMessage(note);
        return;
    }
    QString text = tr("Not able to open ") + port;
    // The one failure the user can put right without us.
    if (errorCode == EACCES)
        text +=
            u'\n' + tr("Permission denied: add your user to the dialout group and log in again.");
    box = MessageBox::open(&window, tr("Open COM Port"), text);
}

void OpenFailureNotice::withdraw()
{
    if (box)
        box->close();
    if (!note.isEmpty() && window.statusBar()->currentMessage() == note)
        window.statusBar()->clearMessage();
    note.clear();
}
