#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Debian's mosquitto on 127.0.0.1 on a free port, with its own configuration
// and password file in a temporary directory; only the user set here may log
// in. Stopped (and its files removed) with the object.
class MosquittoBroker
{
public:
    static constexpr const char* user = "lumenwick";
    static constexpr const char* password = "wick-1234";

    MosquittoBroker();
    ~MosquittoBroker();

    // Starts the broker and waits until it listens; false with the reason in
    // error(). May follow stop(), on the same port.
    bool start();
    // SIGTERM, and waits for the process to end.
    void stop();
    quint16 port() const { return listenPort; }
    QString error() const { return failure; }
    QString dir() const { return files.path(); }

private:
    QTemporaryDir files;
    QProcess process;
    quint16 listenPort = 0;
    QString failure;
};
