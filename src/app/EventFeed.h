#pragma once

#include <QObject>
#include <QString>

#include "model/EventLog.h"

class AlertRules;
class CaptureController;
class DongleLink;
class NodeList;

// Writes what happens to the capture, the port, the dongle and the nodes into
// the event log, in plain words and with the time it happened.
class EventFeed : public QObject
{
    Q_OBJECT

public:
    explicit EventFeed(EventLog& log, QObject* parent = nullptr);

    // Listens to all three from now on. The dongle's ping verdicts are logged
    // before what they lead to when this comes before the capture's own
    // connections to the dongle.
    void follow(const CaptureController& capture, const DongleLink& dongle, const NodeList& nodes);

    // Feeds the rules with the dongle's reports (after the list has taken
    // them, so that a placeholder is known) and logs the alerts they raise.
    void followAlerts(AlertRules& rules, const DongleLink& dongle, const NodeList& nodes);

    // The port is not named by the dongle's signals; the window tells.
    void portOpened(const QString& port);
    void portClosed();

private:
    void add(EventKind kind, const QString& detail, const QString& text);
    // textOfAddress has the address as %1.
    void addNode(EventKind kind, int address, const QString& textOfAddress);
    void portFailed(const QString& port, const QString& reason, const QString& text);

    EventLog& log;
    // The port last opened: the one a close concerns.
    QString port;
};
