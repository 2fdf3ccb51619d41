#pragma once

#include "DongleWire.h"

#include <QRandomGenerator>

// A data indication with one bit flipped after LEN: its check fails, its
// length stays, and it holds no second start byte, so that a reader drops it
// whole and meets the next frame at its start.
inline QByteArray badFrame(QRandomGenerator& random)
{
    for (;;) {
        QByteArray frame = DongleWire::dataIndication(quint16(random.bounded(0x0300, 0x0340)),
                                                      qint8(random.bounded(-20, 40)), 33);
        if (DongleWire::corrupt(frame, random.generate()))
            return frame;
    }
}
