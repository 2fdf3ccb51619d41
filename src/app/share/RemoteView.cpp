/*
 * Shows a remote source's state on the status label and the map's sink, and passes the broker's
 * problems on.
 */
#include "app/share/RemoteView.h"

#include "view/NetworkView.h"
#include "view/Node.h"

#include <QLabel>

RemoteView::RemoteView(DongleLink& dongle, const RemoteSource::Target& target, NetworkView& view,
                       QLabel& statusLabel, QObject* parent)
    : QObject(parent), source(dongle, target.topicRoot, this), options(target.options), view(view),
      statusLabel(statusLabel)
{
    connect(&source, &RemoteSource::stateChanged, this, &RemoteView::showState);
    connect(&source.client(), &MqttClient::problem, this, &RemoteView::problem);
}

void RemoteView::start()
{
    source.start(options);
    // Shown here too, so the label is filled even if no stateChanged() comes.
    showState();
}

void RemoteView::showState()
{
    statusLabel.setText(source.stateText());
    const RemoteSource::State state = source.state();
    // Waiting leaves the sink as it was; Offline and Unreachable both show it disconnected.
    if (state != RemoteSource::State::Waiting)
        view.setNodeState(state == RemoteSource::State::Online ? SinkReading : SinkDisconnected, 0);
    emit stateShown();
}
