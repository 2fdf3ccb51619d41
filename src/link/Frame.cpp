/*
 * Builds outgoing frames, with the check byte taken over everything behind the start byte.
 */
#include "link/Frame.h"

quint8 Frame::xorOf(const quint8* bytes, int count)
{
    quint8 x = 0;
    for (int i = 0; i < count; ++i)
        x ^= bytes[i];
    return x;
}

QByteArray Frame::encode(quint8 cmd0, quint8 cmd1, const QByteArray& data)
{
    Q_ASSERT(data.size() <= 255);
    QByteArray frame;
    frame.reserve(data.size() + overhead);
    frame.append(char(startByte));
    frame.append(char(quint8(data.size())));
    frame.append(char(cmd0));
    frame.append(char(cmd1));
    frame.append(data);
    const auto* body = reinterpret_cast<const quint8*>(frame.constData()) + 1;
    // With no data, commands 21 and 01 (hex) give FE 00 21 01, and 00^21^01 appends 20.
    frame.append(char(xorOf(body, int(frame.size()) - 1)));
    return frame;
}
