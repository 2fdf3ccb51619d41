#include "FuzzWorld.h"

#include "NodeListChecks.h"
#include "app/ReportStore.h"
#include "model/NodeList.h"
#include "model/ReportClock.h"
#include "protocol/DongleLink.h"
#include "support/TestSettings.h"
#include "view/NetworkView.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

namespace {
int& argCount()
{
    static int argc = 1;
    return argc;
}

char** argValues()
{
    static char name[] = "lsm-fuzz";
    static char* argv[] = {name, nullptr};
    return argv;
}

bool useOffscreenPlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}

struct World
{
    World()
    {
        connectReports(ioHandler, nodeList);
        networkView.startNodeTimer();
    }

    bool offscreen = useOffscreenPlatform();
    QApplication app{argCount(), argValues()};
    // The node items read the stored options; never the user's own.
    TestSettings settings;
    NodeList nodeList;
    NetworkView networkView{nodeList};
    DongleLink ioHandler{nullptr};
};

World& world()
{
    // Never destroyed: at exit Qt's own globals, such as the input devices
    // that a key event registers, are gone before a static would be.
    static World* w = new World;
    return *w;
}
} // namespace

NodeList& FuzzWorld::nodes()
{
    return world().nodeList;
}

NetworkView& FuzzWorld::view()
{
    return world().networkView;
}

DongleLink& FuzzWorld::handler()
{
    return world().ioHandler;
}

void FuzzWorld::reset()
{
    // What the event loop would have done between captures: the scene's
    // update requests and the flash timers would otherwise pile up.
    QCoreApplication::processEvents();
    world().nodeList.clearNodes();
    ReportClock::pin(0);
}

void FuzzWorld::fail(const QString& fault)
{
    std::fprintf(stderr, "invariant broken: %s\n", qPrintable(fault));
    std::abort();
}

void FuzzWorld::check(bool viewInStep)
{
    QString fault = nodeListFault(nodes());
    if (fault.isEmpty() && viewInStep)
        fault = viewFault(view());
    if (!fault.isEmpty())
        fail(fault);
}
