#pragma once

#include "app/share/RemoteSource.h"

#include <QObject>

class DongleLink;
class NetworkView;
class QLabel;

// A window watching another machine's monitor: the remote source fed into
// the dongle link, its state on the status label and the sink.
class RemoteView : public QObject
{
    Q_OBJECT

public:
    RemoteView(DongleLink& dongle, const RemoteSource::Target& target, NetworkView& view,
               QLabel& statusLabel, QObject* parent = nullptr);

    void start();
    bool isOnline() const { return source.state() == RemoteSource::State::Online; }

signals:
    // The state was shown anew.
    void stateShown();
    // The broker's problem, told once.
    void problem(const QString& message);

private:
    void showState();

    RemoteSource source;
    MqttClient::Options options;
    NetworkView& view;
    QLabel& statusLabel;
};
