#pragma once

#include "app/share/MqttPublisher.h"
#include "model/NodeList.h"
#include "support/MosquittoBroker.h"

#include <QList>
#include <QSignalSpy>
#include <QString>

// A node list with its sink, published to a broker of its own on the
// loopback: what the MQTT figures measure against.
struct BenchPublishing
{
    MosquittoBroker broker; // outlives the publisher, which says offline to it
    NodeList list;
    MqttPublisher publisher{list, MqttPublisher::Options{QStringLiteral("lumenwick/ttyACM0")}};

    BenchPublishing()
    {
        auto* sink = new NodeRecord;
        sink->role = NodeRole::Sink;
        list.insertOrUpdate(sink, false);
    }

    // Starts the broker and connects; false with the reason.
    bool connect(QString& reason)
    {
        if (!broker.start()) {
            reason = broker.error();
            return false;
        }
        QSignalSpy connected(&publisher.client(), &MqttClient::connected);
        publisher.start(broker.clientOptions());
        if (!connected.wait(10000)) {
            reason = QStringLiteral("no connection to the broker");
            return false;
        }
        return true;
    }

    // The sink's six routers and fourteen end devices of a small network.
    static QList<int> addresses()
    {
        QList<int> all;
        for (int k = 0; k < 6; ++k)
            all.append(1 + k * 5181);
        for (int k = 0; k < 14; ++k)
            all.append(0x796F + k);
        return all;
    }
};
