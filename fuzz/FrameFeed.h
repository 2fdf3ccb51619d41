#pragma once

#include "link/FrameScanner.h"

#include <QByteArray>
#include <cstddef>
#include <functional>

// Runs all of the given bytes through the scanner, as the reader would with
// reads of at most perRead bytes, and hands each good frame (LEN, CMD0, CMD1,
// DATA) to onFrame. Returns once the bytes are used up and the scanner makes
// no more progress with what it buffers.
void feedFrames(FrameScanner& scanner, const quint8* bytes, size_t size, int perRead,
                const std::function<void(const QByteArray& frame)>& onFrame);
