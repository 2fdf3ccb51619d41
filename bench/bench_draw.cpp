// One full repaint of the view into the offscreen window's image, next to the
// same painter filling as many plain ellipses of the nodes' size. The view
// keeps a picture of the background and the edges, which a repaint of an
// unchanged map copies; the uncached figures drop it before each frame, as a
// zoom does, and draw the edges afresh.
#include "BenchSupport.h"
#include "FigureReporter.h"
#include "model/Site.h"
#include "view/NetworkView.h"
#include "view/Node.h"
#include "view/PlanImage.h"
#include "view/PlanMode.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

namespace {
const QSize viewSize(1024, 768);

enum class Zoom { One, WholeTree };

// Fills one ellipse the size of a node's ball at each node's place.
class EllipseReference : public QWidget
{
public:
    EllipseReference(const QList<QPointF>& centres, const QTransform& transform)
        : centres(centres), transform(transform)
    {
        setAutoFillBackground(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setTransform(transform);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::gray);
        for (const QPointF& centre : centres)
            painter.drawEllipse(centre, 50.0, 50.0);
    }

private:
    QList<QPointF> centres;
    QTransform transform;
};

// Where a user zoomed in on the network looks: the middle of the nodes in
// the view-sized cell of the scene that holds most of them. The middle of the
// scene can be empty: a wide tree leaves most of its area bare.
QPointF busiestPlace(const NetworkView& view)
{
    // By row and column: of cells as busy, every run takes the same one.
    std::map<std::pair<int, int>, QList<QPointF>> byCell;
    const auto cell = [](qreal at, int side) { return int(std::floor(at / side)); };
    for (const NodeItemEntry& entry : view.items()) {
        const QPointF at = entry.node->pos();
        byCell[{cell(at.y(), viewSize.height()), cell(at.x(), viewSize.width())}].append(at);
    }
    const QList<QPointF>* busiest = nullptr;
    for (const auto& [where, places] : byCell) {
        if (!busiest || places.size() > busiest->size())
            busiest = &places;
    }
    if (!busiest)
        return QPointF();
    QPointF sum;
    for (const QPointF& at : *busiest)
        sum += at;
    return sum / busiest->size();
}

// The shared network's view, shown at a fixed size: at zoom 1 where most
// nodes are, or fitted as Fit shows the whole network.
NetworkView& viewOf(int nodes, Zoom zoom)
{
    NetworkView& view = BenchNetwork::shared(nodes).view();
    // The view would otherwise fit the network again on its next change.
    view.setFollowing(false);
    if (!view.isVisible()) {
        view.resize(viewSize);
        view.show();
        QApplication::processEvents();
    }
    if (zoom == Zoom::WholeTree) {
        view.fitNetwork();
        view.setFollowing(false);
    } else {
        view.resetTransform();
        view.centerOn(busiestPlace(view));
    }
    QApplication::processEvents();
    return view;
}

// Repaints the widget; before each, drops the picture of the view's
// background and edges if a view is given.
void timeRepaints(benchmark::State& state, QWidget& target, NetworkView* uncached = nullptr)
{
    for (auto _ : state) {
        if (uncached)
            uncached->dropBackdrop();
        const double start = cpuSeconds();
        target.repaint();
        state.SetIterationTime(cpuSeconds() - start);
    }
}

void drawView(benchmark::State& state, int nodes, Zoom zoom, const std::string& figure, bool cached)
{
    NetworkView& view = viewOf(nodes, zoom);
    static std::set<std::string> described;
    if (described.insert(figure).second) {
        const QRectF seen = view.mapToScene(view.viewport()->rect()).boundingRect();
        int inSight = 0;
        for (const NodeItemEntry& entry : view.items())
            inSight += seen.intersects(entry.node->sceneBoundingRect()) ? 1 : 0;
        std::fprintf(stderr, "# %s: zoom %.3f, %d of %d nodes in sight\n", figure.c_str(),
                     view.transform().m11(), inSight, int(view.items().count()));
        // A look at what is timed: LSM_BENCH_FRAMES=<folder> keeps each frame.
        const QString frames = qEnvironmentVariable("LSM_BENCH_FRAMES");
        if (!frames.isEmpty()) {
            QString name =
                QString::fromStdString(figure).replace(QLatin1Char('/'), QLatin1Char('-'));
            view.viewport()->grab().save(frames + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
    }
    timeRepaints(state, *view.viewport(), cached ? nullptr : &view);
}

// Finding a node by its address: the search, the zoom and scroll, and the
// selection; the repaint that follows is a frame like any other.
void findNodes(benchmark::State& state, int nodes)
{
    NetworkView& view = viewOf(nodes, Zoom::WholeTree);
    QList<int> addresses;
    for (const NodeItemEntry& entry : view.items())
        addresses.append(entry.node->address());
    qsizetype next = 0;
    for (auto _ : state) {
        // Spread over the list, so that the search is not always short.
        next = (next + 7919) % addresses.size();
        const double start = cpuSeconds();
        benchmark::DoNotOptimize(view.findNode(addresses.at(next)));
        state.SetIterationTime(cpuSeconds() - start);
    }
    view.selectNode(-1);
}

void drawEllipses(benchmark::State& state, int nodes, Zoom zoom)
{
    NetworkView& view = viewOf(nodes, zoom);
    QList<QPointF> centres;
    for (const NodeItemEntry& entry : view.items())
        centres.append(entry.node->pos());
    EllipseReference reference(centres, view.viewportTransform());
    reference.resize(view.viewport()->size());
    reference.show();
    QApplication::processEvents();
    timeRepaints(state, reference);
}
} // namespace

// One frame of the glide after an Arrange that moves every node: each node
// placed part way, then the view painted, fitted to the whole network.
void glideFrame(benchmark::State& state, int nodes)
{
    BenchNetwork& network = BenchNetwork::shared(nodes);
    NetworkView& view = viewOf(nodes, Zoom::WholeTree);
    network.nodeList().setArranged(true);
    view.applyPendingChanges();
    QWidget& target = *view.viewport();
    bool wide = false;
    for (auto _ : state) {
        // Another shape every time, so that the whole tree moves.
        state.PauseTiming();
        wide = !wide;
        network.nodeList().setLayoutAspect(wide ? 4.0 : 1.0);
        network.nodeList().arrange();
        view.applyPendingChanges();
        state.ResumeTiming();
        const double start = cpuSeconds();
        view.glideStep(0.5);
        target.repaint();
        state.SetIterationTime(cpuSeconds() - start);
    }
    view.glideStep(1);
    network.nodeList().setArranged(false);
}

// A node of the whole tree in view leaves and comes back, as one that falls
// silent does in a live network: each is a glide of the nodes that make
// room, painted frame by frame as the screen shows it (60 a second for its
// quarter of a second), each frame where the glide marked it. The figure is
// the CPU time of one glide, all frames.
void glideRejoin(benchmark::State& state, int nodes)
{
    BenchNetwork& network = BenchNetwork::shared(nodes);
    network.nodeList().setArranged(true);
    NetworkView& view = viewOf(nodes, Zoom::WholeTree);
    view.applyPendingChanges();
    const QList<QByteArray> comers = network.newcomerReports(16);
    constexpr int frames = 15;
    QWidget& target = *view.viewport();
    qsizetype next = 0;
    bool away = false;
    const QByteArray* comer = nullptr;
    for (auto _ : state) {
        const double start = cpuSeconds();
        if (!away) {
            comer = &comers.at(next++ % comers.size());
            network.deliver(*comer);
        } else {
            network.forget(addressOf(*comer));
        }
        away = !away;
        view.applyPendingChanges();
        for (int frame = 1; frame <= frames; ++frame) {
            view.glideStep(qreal(frame) / frames);
            // What the glide marked, as the window paints it when due.
            QCoreApplication::sendPostedEvents(target.window(), QEvent::UpdateRequest);
        }
        state.SetIterationTime(cpuSeconds() - start);
    }
    if (away)
        network.forget(addressOf(*comer));
    view.applyPendingChanges();
    view.glideStep(1);
    network.nodeList().setArranged(false);
}

// The frame that shows the reports of 16 ms at 2000 nodes reporting every
// 3 s, with the whole tree in view, arranged as the monitor shows it by
// default: eleven balls flash, and as many that flashed before go back, each
// repainted where it shows.
void reportFrame(benchmark::State& state, int nodes)
{
    BenchNetwork& network = BenchNetwork::shared(nodes);
    network.nodeList().setArranged(true);
    network.view().applyPendingChanges();
    network.view().glideStep(1);
    NetworkView& view = viewOf(nodes, Zoom::WholeTree);
    network.settle();
    const QList<QByteArray> reports = network.knownReports();
    constexpr int perFrame = 11;
    qsizetype next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QRegion flashed;
        for (int i = 0; i < 2 * perFrame; ++i) {
            const QByteArray& report = reports.at(next++ % reports.size());
            if (i < perFrame)
                network.deliver(report);
            if (const Node* ball = view.items().node(addressOf(report)))
                flashed += view.mapFromScene(ball->sceneBoundingRect())
                               .boundingRect()
                               .adjusted(-2, -2, 2, 2);
        }
        state.ResumeTiming();
        const double start = cpuSeconds();
        view.viewport()->repaint(flashed);
        state.SetIterationTime(cpuSeconds() - start);
    }
    network.settle();
    network.nodeList().setArranged(false);
    view.applyPendingChanges();
    view.glideStep(1);
}

// The shared network over a plan of 8000 by 8000 pixels, each node placed
// on it where the tree's shape stretched over the plan puts it, the plan
// decoded: at zoom 1, with the whole plan in sight, or
// panned by a small step at zoom 1 (the strip the scroll uncovers).
enum class PlanFrame { One, WholePlan, Pan };

void drawPlan(benchmark::State& state, int nodes, PlanFrame frame)
{
    NetworkView& view = viewOf(nodes, Zoom::One);
    // Kept while the shared view shows it.
    static Site site;
    if (site.plan().isEmpty()) {
        FloorPlan plan;
        plan.format = QStringLiteral("png");
        plan.image = planPicture(8000);
        plan.scale = 0.5;
        // The tree's shape laid over the plan: each node in the room its
        // place in the tree maps to, near its parent, as a site is placed.
        const QRectF tree = view.networkBounds();
        QHash<int, SiteEntry> entries;
        for (const NodeItemEntry& entry : view.items()) {
            const QPointF at = entry.node->pos() - tree.topLeft();
            entries[entry.node->address()].planPlace =
                QPointF(at.x() / tree.width() * 8000, at.y() / tree.height() * 8000);
        }
        site.replace(QStringLiteral("bench"), entries, {}, {}, plan);
        QSignalSpy ready(view.plan()->image(), &PlanImage::ready);
        view.setSite(&site);
        view.plan()->setWanted(true);
        if (!view.plan()->image()->isReady() && !ready.wait(120000)) {
            state.SkipWithError("the plan was not decoded");
            return;
        }
    }
    view.setFollowing(false);
    if (frame == PlanFrame::WholePlan) {
        view.fitNetwork();
        view.setFollowing(false);
    } else {
        view.resetTransform();
        view.centerOn(view.plan()->bounds().center());
    }
    QApplication::processEvents();
    QScrollBar* across = view.horizontalScrollBar();
    int step = 24;
    for (auto _ : state) {
        const double start = cpuSeconds();
        if (frame == PlanFrame::Pan) {
            step = -step;
            across->setValue(across->value() + step);
        }
        view.viewport()->repaint();
        state.SetIterationTime(cpuSeconds() - start);
    }
    view.plan()->setWanted(false);
    view.setSite(nullptr);
    site.replace(QString(), {});
    QApplication::processEvents();
}

void registerDrawBenchmarks()
{
    const std::pair<PlanFrame, const char*> planFrames[] = {
        {PlanFrame::One, "draw-plan/2000/zoom-1"},
        {PlanFrame::WholePlan, "draw-plan/2000/whole-plan"},
        {PlanFrame::Pan, "draw-plan/2000/pan"}};
    for (const auto& [frame, figure] : planFrames) {
        FigureReporter::add(figure, "ms", [frame = frame](benchmark::State& state) {
            drawPlan(state, 2000, frame);
        });
        FigureReporter::compareWith(figure, 0.016, "budget of 16 ms");
    }
    // The tree's own frame at the same size, for comparison.
    FigureReporter::add("draw/2000/whole-tree", "ms", [](benchmark::State& state) {
        drawView(state, 2000, Zoom::WholeTree, "draw/2000/whole-tree", true);
    });
    FigureReporter::compareWith("draw/2000/whole-tree", 0.016, "budget of 16 ms");
    FigureReporter::add("glide-frame/1000", "ms",
                        [](benchmark::State& state) { glideFrame(state, 1000); });
    FigureReporter::compareWith("glide-frame/1000", 0.016, "budget of 16 ms");
    FigureReporter::add("report-frame/2000", "ms",
                        [](benchmark::State& state) { reportFrame(state, 2000); });
    FigureReporter::compareWith("report-frame/2000", 0.016, "budget of 16 ms");
    for (int nodes : {300, 2000}) {
        const std::string figure = "glide-rejoin/" + std::to_string(nodes);
        FigureReporter::add(figure, "ms",
                            [nodes](benchmark::State& state) { glideRejoin(state, nodes); });
        FigureReporter::compareWith(figure, 0.25, "the glide's 250 ms");
    }
    for (int nodes : {100, 1000, 10000}) {
        for (Zoom zoom : {Zoom::One, Zoom::WholeTree}) {
            const std::string where = zoom == Zoom::One ? "zoom-1" : "whole-tree";
            const std::string suffix = std::to_string(nodes) + "/" + where;
            const std::string reference = "ellipses/" + suffix;
            const std::string figure = "draw/" + suffix;
            FigureReporter::add(reference, "ms", [nodes, zoom](benchmark::State& state) {
                drawEllipses(state, nodes, zoom);
            });
            FigureReporter::add(figure, "ms", [nodes, zoom, figure](benchmark::State& state) {
                drawView(state, nodes, zoom, figure, true);
            });
            FigureReporter::compareWith(figure, reference, "ellipses");
            const std::string uncached = "draw-uncached/" + suffix;
            FigureReporter::add(uncached, "ms", [nodes, zoom, uncached](benchmark::State& state) {
                drawView(state, nodes, zoom, uncached, false);
            });
            FigureReporter::compareWith(uncached, reference, "ellipses");
        }
    }
    FigureReporter::add("find/10000", "us",
                        [](benchmark::State& state) { findNodes(state, 10000); });
    FigureReporter::compareWith("find/10000", 0.001, "budget of 1 ms");
}
