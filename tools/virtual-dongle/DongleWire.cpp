/*
 * Builds the dongle's frames, damages them on purpose and cuts a byte stream back into frames.
 * Building goes through Frame::encode, and the splitter relies on the same layout: start byte,
 * LEN, two command bytes, DATA, FCS. The splitter keeps unfinished input between calls, so one
 * instance must serve one stream, fed in order.
 */
#include "DongleWire.h"

#include "link/Frame.h"

QByteArray DongleWire::pingRequest()
{
    return Frame::encode(DongleCommands::high(pingRequestCommand),
                         DongleCommands::low(pingRequestCommand));
}

QByteArray DongleWire::pingResponse()
{
    return Frame::encode(DongleCommands::high(pingResponseCommand),
                         DongleCommands::low(pingResponseCommand));
}

QByteArray DongleWire::dataIndication(quint16 address, qint8 temperature, qint8 voltageTenths,
                                      const QByteArray& extra)
{
    QByteArray data(dataIndicationLength, '\0');
    data[DongleCommands::addressData] = char(address & 0xFF);
    data[DongleCommands::addressData + 1] = char(address >> 8);
    data[DongleCommands::temperatureData] = char(temperature);
    data[DongleCommands::voltageData] = char(voltageTenths);
    data.append(extra);
    return Frame::encode(DongleCommands::high(dataIndicationCommand),
                         DongleCommands::low(dataIndicationCommand), data);
}

bool DongleWire::corrupt(QByteArray& frame, quint32 choice)
{
    if (frame.size() < Frame::overhead || frame.indexOf(char(Frame::startByte), 1) >= 0)
        return false;
    // Leave start byte and LEN alone: a changed LEN would swallow the next frame.
    const int first = 2;
    // For a 13-byte frame the span is 11, so choice 25 gives index 2 + 3 = 5 and bit 25 / 11 = 2.
    const int span = int(frame.size()) - first;
    const int index = first + int(choice % quint32(span));
    int bit = int((choice / quint32(span)) % 8);
    // Flipping a different bit cannot give the start byte again, so one step is enough.
    if (quint8(frame[index] ^ (1 << bit)) == Frame::startByte)
        bit = (bit + 1) % 8;
    frame[index] = char(frame[index] ^ (1 << bit));
    return true;
}

QList<QByteArray> DongleWire::FrameSplitter::feed(const QByteArray& bytes)
{
    pending.append(bytes);
    QList<QByteArray> frames;
    int pos = 0;
    // Stays valid through the loop because pending is not changed until the final remove().
    const auto* raw = reinterpret_cast<const quint8*>(pending.constData());
    while (pos < pending.size()) {
        if (raw[pos] != Frame::startByte) {
            ++pos;
            ++dropped;
            continue;
        }
        if (pos + 1 >= pending.size())
            break;
        const int length = raw[pos + 1];
        // The frame is incomplete: its start byte stays in pending and the next feed() tries again
        // from there.
        if (pos + length + Frame::overhead > pending.size())
            break;
        // XOR from LEN through FCS is zero when FCS equals the XOR of the bytes before it.
        if (Frame::xorOf(raw + pos + 1, length + 4) == 0) {
            frames.append(pending.mid(pos + 1, length + 3));
            pos += length + Frame::overhead;
        } else {
            ++pos;
            ++dropped;
        }
    }
    pending.remove(0, pos);
    return frames;
}

quint16 DongleWire::FrameSplitter::command(const QByteArray& frame)
{
    using namespace DongleCommands;
    if (frame.size() < dataOffset)
        return 0;
    return quint16(quint8(frame[commandOffset]) << 8 | quint8(frame[commandOffset + 1]));
}
