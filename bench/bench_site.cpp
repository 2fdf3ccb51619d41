// Sites on disk: how long opening a site of many named, noted and pinned
// nodes takes, from the file to the names the map shows.
#include "BenchSupport.h"
#include "FigureReporter.h"
#include "app/site/SiteStore.h"
#include "model/Site.h"
#include "store/SiteFile.h"

#include <QFileInfo>
#include <QTemporaryDir>

namespace {
QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// A site of `nodes` nodes, each with a name, a note and a pin, made once.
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
        entries.insert(address, entry);
        addresses.append(address);
    }
    Site site;
    site.replace(QStringLiteral("bench"), entries);
    return made.write(site, addresses) ? file : QString();
}

void openSite(benchmark::State& state, int nodes)
{
    const QString file = siteOf(nodes);
    for (auto _ : state) {
        const double start = cpuSeconds();
        SiteStore store;
        if (!store.open(file) || store.site().count() != nodes) {
            state.SkipWithError(qPrintable(store.errorString()));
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
}
