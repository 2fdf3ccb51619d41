#pragma once

#include <QEvent>

// Posted to the main window whenever the set of devices on the machine
// changed, so that the window can look for the dongle again. Carries no data.
class DeviceChangeEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = static_cast<QEvent::Type>(QEvent::User + 50);

    DeviceChangeEvent() : QEvent(EventType) {}
};
