#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QtGlobal>

// One piece cut off the line, with its bytes as they came: a frame from its
// start byte through its FCS, or a run of bytes the scanner gave up on.
struct LineCut
{
    // The reader tells Ok, BadFcs and Dropped apart; Unknown is the decoder's
    // verdict on a good frame it cannot read.
    enum Status : quint8 { Ok, BadFcs, Unknown, Dropped };

    qint64 timeMs = 0; // when it was cut, ms since the Unix epoch
    QByteArray bytes;
    Status status = Ok;

    // How many of the bytes the cut took off the line. A damaged frame gives
    // up its start byte only; the scan goes on inside it, so its other bytes
    // come again in later cuts.
    int consumed() const { return status == BadFcs ? 1 : int(bytes.size()); }

    // "ok", "bad-fcs", "unknown" or "dropped".
    static const char* statusName(Status status);
};
Q_DECLARE_METATYPE(LineCut)
