// Arbitrary sequences of what happens to the node list during a capture:
// reports (from any address, from a child of a known node, or again from a
// known node), odd frames, node timer ticks, removals, clears, drags and
// scatters. The first
// byte chooses whether the view takes part (its update pass after every step,
// removals through the view) or the list is worked on alone (removal of
// childless nodes only, as the view would). The list, and the view when it
// takes part, must hold together after every step.

#include "DongleWire.h"
#include "FuzzWorld.h"
#include "TreeAddress.h"
#include "model/NodeList.h"
#include "model/ReportClock.h"
#include "protocol/DongleLink.h"
#include "view/NetworkView.h"
#include "view/Node.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <iterator>

namespace {
class Input
{
public:
    Input(const uint8_t* data, size_t size) : data(data), left(size) {}
    bool done() const { return left == 0; }
    quint8 next()
    {
        if (left == 0)
            return 0;
        --left;
        return *data++;
    }
    quint16 next16() { return quint16(next() | next() << 8); }

private:
    const uint8_t* data;
    size_t left;
};

enum Step { RawReport, ChildReport, RepeatReport, Tick, Remove, Clear, OddFrame, Move, StepCount };

const NodeRecord& recordAt(int index)
{
    NodeRecord* record = nullptr;
    FuzzWorld::nodes().nodeAt(index, record);
    return *record;
}

void report(quint16 address, Input& in)
{
    const qint8 temperature = qint8(in.next());
    const qint8 voltage = qint8(in.next());
    const QByteArray wire = DongleWire::dataIndication(address, temperature, voltage);
    // As the reader hands it over: without start byte and check byte.
    FuzzWorld::handler().handleFrame(wire.mid(1, wire.size() - 2));
}

// A child address as its parent would hand it out: router k or end device n.
quint16 childOf(const NodeRecord& parent, quint8 slot)
{
    const int k = slot % TreeAddress::maxChildren;
    if (k < TreeAddress::maxRouters)
        return TreeAddress::routerChild(quint16(parent.address), parent.depth, k);
    return TreeAddress::endDeviceChild(quint16(parent.address), parent.depth,
                                       k - TreeAddress::maxRouters);
}

// The user drags one item, or scatters them all with the Space key.
void move(NetworkView& view, Input& in)
{
    const quint8 what = in.next();
    if (what & 1) {
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(&view, &space);
        return;
    }
    Node* node = std::next(view.items().begin(), what / 2 % view.items().count())->node;
    node->setPos(qint16(in.next16()) / 4.0, qint16(in.next16()) / 4.0);
}

// The first node at or after `from` (wrapping) without children, 0 when none.
int childlessFrom(int from)
{
    const NodeList& db = FuzzWorld::nodes();
    for (int n = 1; n < db.count(); ++n) {
        const int i = 1 + (from + n) % (db.count() - 1);
        if (db.indexOfChild(0, recordAt(i).address) < 0)
            return i;
    }
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzWorld::reset();
    NetworkView& view = FuzzWorld::view();
    NodeList& db = FuzzWorld::nodes();
    Input in(data, size);
    const bool withView = in.next() & 1;
    qint64 clockMs = 0;

    while (!in.done()) {
        switch (in.next() % StepCount) {
        case RawReport:
            report(in.next16(), in);
            break;
        case ChildReport: {
            const NodeRecord& parent = recordAt(in.next() % db.count());
            const quint8 slot = in.next();
            if (TreeAddress::canHaveChildren(parent.depth))
                report(childOf(parent, slot), in);
            break;
        }
        case RepeatReport:
            report(quint16(recordAt(in.next() % db.count()).address), in);
            break;
        case Tick:
            clockMs += in.next() * 250;
            ReportClock::pin(clockMs);
            if (withView)
                view.ageNodes();
            break;
        case Remove:
            if (withView && db.count() > 1)
                view.removeNodeItem(1 + in.next() % (db.count() - 1));
            else if (const int i = childlessFrom(in.next()); i > 0)
                db.removeNode(i);
            break;
        case Clear:
            db.clearNodes();
            break;
        case Move:
            if (withView)
                move(view, in);
            break;
        case OddFrame: {
            QByteArray frame;
            for (int n = in.next() % 16; n > 0; --n)
                frame.append(char(in.next()));
            FuzzWorld::handler().handleFrame(frame);
            break;
        }
        }
        // The main window runs the update pass on every dataReceived().
        if (withView)
            view.applyPendingChanges();
        FuzzWorld::check(withView);
    }
    return 0;
}
