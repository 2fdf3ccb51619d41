#pragma once

#include "DongleEmulator.h"
#include "Testbed.h"

#include <QObject>
#include <QProcess>
#include <QTimer>

class QSocketNotifier;

// A mocked machine (umockdev testbed) with the dongle plugged into it: a USB
// device with a cdc_acm interface and its tty, whose pty we serve. Must run
// in a process that has the umockdev preload library.
class VirtualDongle : public QObject
{
    Q_OBJECT

public:
    // A pause shorter than the monitor's 2 s device-change hold-off would hide
    // the replug from it.
    static constexpr int unpluggedMs = 4000;

    explicit VirtualDongle(const NetworkOptions& options, QObject* parent = nullptr);
    ~VirtualDongle() override;

    bool plugIn(QString* error);
    void unplug();
    bool isPluggedIn() const { return fd >= 0; }
    QString devNode() const;

    // Unplugs every `seconds` and plugs back in after unpluggedMs.
    void setReplugPeriod(int seconds);

    // Starts the monitor inside the testbed; the dongle ends with it.
    bool startMonitor(const QString& program, const QStringList& arguments, QString* error);

    // Ends the monitor, if any, and then the event loop with this code.
    void finish(int exitCode);

    QString summary() const;

    // From now on only what is sent here goes to the monitor besides the ping
    // answers: the simulated network is silent.
    void silenceNetwork();
    void writeToMonitor(const QByteArray& bytes);

signals:
    void pingAnswered();

private:
    void readFromMonitor();
    void flush();
    void monitorFinished(int exitCode, QProcess::ExitStatus status);

    Testbed testbed;
    DongleEmulator emulator;
    int fd = -1;
    int plugs = 0;
    int replugs = 0;
    QString usbPath;
    QString interfacePath;
    QString ttyPath;
    QString ttyName;
    QSocketNotifier* readNotifier = nullptr;
    QSocketNotifier* writeNotifier = nullptr;
    QByteArray outgoing;
    QTimer replugTimer;
    QProcess monitor;
    bool finishing = false;
};
