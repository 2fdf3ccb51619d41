// Arbitrary bytes from the dongle: cut into frames by the reader's scanner,
// each frame decoded into the node list and shown by the view's update pass.
// The list and the view must hold together after every frame, and once the
// line falls silent the node timer must age every node out.

#include "FrameFeed.h"
#include "FuzzWorld.h"
#include "model/NodeList.h"
#include "model/ReportClock.h"
#include "protocol/DongleLink.h"
#include "view/NetworkView.h"

namespace {
// Well past the default removal interval of 20 s.
constexpr qint64 silenceMs = 60000;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    FuzzWorld::reset();
    NetworkView& view = FuzzWorld::view();
    DongleLink& handler = FuzzWorld::handler();

    // The first byte sets how much one read delivers, so that frames come
    // split across reads in every way.
    static FrameScanner scanner;
    scanner.reset();
    feedFrames(scanner, data + 1, size - 1, data[0] % FrameScanner::maxChunk + 1,
               [&](const QByteArray& frame) {
                   if (frame.size() != quint8(frame[0]) + 3)
                       FuzzWorld::fail(QStringLiteral("frame of %1 bytes with LEN %2")
                                           .arg(frame.size())
                                           .arg(quint8(frame[0])));
                   handler.handleFrame(frame);
                   view.applyPendingChanges();
                   FuzzWorld::check(true);
               });

    // Silence: leaves go one per tick and emptied routers after them.
    ReportClock::pin(silenceMs);
    const NodeList& db = FuzzWorld::nodes();
    for (int ticks = 2 * db.count(); ticks > 0 && db.count() > 1; --ticks) {
        view.ageNodes();
        FuzzWorld::check(true);
    }
    if (db.count() != 1)
        FuzzWorld::fail(QStringLiteral("%1 nodes outlived the silence").arg(db.count() - 1));
    return 0;
}
