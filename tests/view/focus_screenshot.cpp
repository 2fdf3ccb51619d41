// Renders the map of a simulated network zoomed in, with its overview, for a
// look at the overview, a focused subtree and a fold:
//   QT_QPA_PLATFORM=offscreen focus-screenshot out.png 300 [focus|fold]
#include "SimulatedNetwork.h"
#include "ViewTestSupport.h"
#include "view/MapFocus.h"
#include "view/MapOverview.h"
#include "view/NetworkView.h"

#include <QApplication>
#include <QTest>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        fprintf(stderr, "usage: %s <file.png> <nodes> [focus|fold]\n", argv[0]);
        return 2;
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Vantrel-screenshot"));
    const QByteArray mode = argc > 3 ? QByteArray(argv[3]) : QByteArray();
    NetworkOptions options;
    options.nodes = std::clamp(atoi(argv[2]), 1, 10000);
    const SimulatedNetwork network(options);

    NodeList nodes;
    nodes.setArranged(true);
    NetworkView view(nodes);
    view.resize(1600, 1000);
    view.show();
    view.setNodeState(SinkReading, 0);
    for (const SimNode& node : network.nodes())
        report(nodes, node.address, 21, node.address % 7 == 0 ? 23 : 31);
    view.applyPendingChanges();
    view.arrangeNetwork();
    view.glideStep(1);

    // The first router with routers under it: a subtree worth looking at.
    int router = -1;
    for (const SimNode& node : network.nodes()) {
        if (node.role == NodeRole::Router && node.routerChildren > 0 && node.depth == 1) {
            router = node.address;
            break;
        }
    }
    if (mode == "focus" && router > 0) {
        NodeFilter filter;
        filter.kind = NodeFilter::Kind::Subtree;
        filter.subtreeRoot = router;
        view.focus()->setFilter(filter);
    }
    if (mode == "fold" && router > 0)
        view.focus()->fold(router);
    view.setFollowing(false);
    // Focused, the view takes in the focus's edge: the router and the sink.
    view.setTransform(
        QTransform::fromScale(mode == "focus" ? 0.45 : 0.6, mode == "focus" ? 0.45 : 0.6));
    if (router > 0 && mode == "focus")
        view.centerOn((itemOf(view, router)->pos() + itemOf(view, 0)->pos()) / 2);
    else if (router > 0)
        view.centerOn(itemOf(view, router));
    view.overview()->refresh();
    QTest::qWait(100);
    return view.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
