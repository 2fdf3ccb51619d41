// Connects to the broker given as host and port with <root>/status offline as
// its last will, says online there, prints "online" and runs until killed.
// The password comes from the environment, as in real use.
#include "link/MqttClient.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    MqttClient::Options options;
    options.broker.host = args[1];
    options.broker.port = quint16(args[2].toUInt());
    options.user = args[3];
    options.password = qgetenv(mqttPasswordVariable);
    const QByteArray status = args[4].toUtf8() + "/status";
    options.willTopic = status;
    options.willPayload = "offline";
    MqttClient client;
    QObject::connect(&client, &MqttClient::connected, &client, [&client, status] {
        client.publish(status, "online", 1, true);
        std::puts("online");
        std::fflush(stdout);
    });
    if (!client.start(options))
        return 1;
    return app.exec();
}
