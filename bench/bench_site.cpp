// Sites on disk: how long opening a site of many named, noted, pinned and
// placed nodes with a floor plan of 8000 by 8000 pixels takes, from the file
// to the names the map shows; and how long the plan's picture then takes to
// decode, off the UI thread.
#include "BenchSupport.h"
#include "FigureReporter.h"
#include "app/site/SiteStore.h"
#include "model/Site.h"
#include "store/SiteFile.h"
#include "view/PlanImage.h"

#include <QFileInfo>
#include <QTemporaryDir>

namespace {
QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

constexpr int planSide = 8000;

FloorPlan benchPlan()
{
    FloorPlan plan;
    plan.format = QStringLiteral("png");
    plan.image = planPicture(planSide);
    plan.scale = 0.5;
    return plan;
}

// A site of `nodes` nodes, each with a name, a note, a pin and a place on the
// plan, made once.
QString siteOf(int nodes)
{
    const QString file = scratch().filePath(QStringLiteral("%1.lsmsite").arg(nodes));
    if (QFileInfo::exists(file))
        return file;
    SiteFile made;
    if (!made.create(file))
        return QString();
    QHash<int, SiteEntry> entries;
    QList<int> addresses;
    for (int i = 0; i < nodes; ++i) {
        const int address = 1 + i * 31 % 0xFFFF;
        SiteEntry entry;
        entry.name = QStringLiteral("Boiler room %1").arg(i);
        entry.note = QStringLiteral("Second floor, behind the door on the left of the stairs");
        entry.treePlace = QPointF(i * 130.0, (i % 7) * 170.0);
        entry.planPlace = QPointF(i * 7919 % planSide, i * 104729 % planSide);
        entries.insert(address, entry);
        addresses.append(address);
    }
    Site site;
    site.replace(QStringLiteral("bench"), entries);
    return made.write(site, addresses) && made.writePlan(benchPlan()) ? file : QString();
}

void openSite(benchmark::State& state, int nodes)
{
    const QString file = siteOf(nodes);
    for (auto _ : state) {
        const double start = cpuSeconds();
        SiteStore store;
        if (!store.open(file) || store.site().count() != nodes || store.site().plan().isEmpty()) {
            state.SkipWithError(qPrintable(store.errorString()));
            return;
        }
        state.SetIterationTime(cpuSeconds() - start);
    }
}
// From the picture's bytes to every copy of its pyramid, as the map's worker
// thread makes them.
void decodePlan(benchmark::State& state)
{
    const FloorPlan plan = benchPlan();
    for (auto _ : state) {
        const double start = cpuSeconds();
        const PlanImage::Pyramid made = PlanImage::decode(plan.image, plan.format);
        if (!made.fault.isEmpty()) {
            state.SkipWithError(qPrintable(made.fault));
            return;
        }
        state.SetIterationTime(cpuSeconds() - start);
    }
}
} // namespace

void registerSiteBenchmarks()
{
    for (int nodes : {200, 2000})
        FigureReporter::add("site-open/" + std::to_string(nodes), "ms",
                            [nodes](benchmark::State& state) { openSite(state, nodes); });
    FigureReporter::compareWith("site-open/2000", 0.3, "budget of 300 ms");
    FigureReporter::add("plan-decode/8000", "ms", decodePlan);
}
