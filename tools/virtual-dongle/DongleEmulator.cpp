/*
 * Requests are cut into frames and pings answered at once, while pump(), called directly or by the
 * timer, moves the simulated network up to the clock's time and sends what fell due. Both paths
 * share the plugged-in flag and the counters.
 */
#include "DongleEmulator.h"

#include <QElapsedTimer>
#include <memory>

DongleEmulator::DongleEmulator(const NetworkOptions& options, Clock clock, QObject* parent)
    : QObject(parent), net(options), clock(std::move(clock))
{
    // The parameter hides the member and has been moved from, so the member needs this->.
    if (!this->clock) {
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        this->clock = [started] { return started->elapsed(); };
    }
    connect(&timer, &QTimer::timeout, this, &DongleEmulator::pump);
}

void DongleEmulator::receive(const QByteArray& bytes)
{
    if (!pluggedIn)
        return;
    for (const QByteArray& frame : splitter.feed(bytes)) {
        if (DongleWire::FrameSplitter::command(frame) != DongleWire::pingRequestCommand) {
            ++counts.otherRequests;
            continue;
        }
        ++counts.pingsAnswered;
        emit transmit(DongleWire::pingResponse());
        emit pingAnswered();
    }
}

void DongleEmulator::pump()
{
    // Advance before the plug check, so reports due while unplugged are used up and don't burst
    // out on replugging.
    const QList<SimReport> reports = net.advanceTo(clock());
    if (!pluggedIn || reports.isEmpty())
        return;
    QByteArray bytes;
    for (const SimReport& report : reports) {
        bytes.append(report.frame);
        ++counts.reportsSent;
        if (report.corrupted)
            ++counts.corruptedSent;
    }
    emit transmit(bytes);
}

void DongleEmulator::start(int tickMs)
{
    timer.start(tickMs);
}

void DongleEmulator::stop()
{
    timer.stop();
}
