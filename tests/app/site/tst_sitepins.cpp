// A node the user placed stays there across starts and sites: its pin goes
// into the site's file and comes back from it.
#include "app/site/SitePins.h"
#include "app/site/SiteStore.h"
#include "support/ReportedNetwork.h"
#include "support/TestSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
constexpr int router = 0x0001;
constexpr int endDevice = 0x143D;

// One start of the program: the last site used, and a network that has heard
// from two nodes.
struct Start
{
    SiteStore store;
    ReportedNetwork network;
    // Made after the site and the list it joins, and before the constructor's body opens a site,
    // so it is there when the pins are read.
    SitePins pins{store.site(), network.list};

    explicit Start(bool arranged)
    {
        // Set before the first report, so that both nodes are placed by the chosen layout from the
        // start.
        network.list.setArranged(arranged);
        // Pins are read before the nodes are heard from, so a place from the file has to wait for
        // its node and then win over the layout.
        store.openLast();
        for (int address : {router, endDevice})
            network.report(address, 0, 20, 33);
    }
    // An address not in the list gives (-1, -1), a place where no test drops a node.
    QPoint placeOf(int address) const
    {
        const NodeRecord* record = network.list.recordOf(address);
        return record ? QPoint(record->x, record->y) : QPoint(-1, -1);
    }
    // The user drags the node to `to` and lets go.
    void drop(int address, QPoint to)
    {
        // The position goes by index and the pin by address. The node is moved first, so that the
        // place pinned is the one it was dropped at.
        network.list.setPosition(network.list.indexOfAddress(address), to.x(), to.y());
        network.list.pin(address);
    }
};
} // namespace

class TestSitePins : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pinsSurviveARestart_data();
    void pinsSurviveARestart();
    void unpinnedIsForgottenInTheFile();
    void anotherSiteBringsItsOwnPins();

private:
    std::unique_ptr<TestSettings> settings;
    std::unique_ptr<QTemporaryDir> data;
};

void TestSitePins::init()
{
    settings = std::make_unique<TestSettings>();
    data = std::make_unique<QTemporaryDir>();
    QVERIFY(data->isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(data->path()));
}

void TestSitePins::cleanup()
{
    data.reset();
    settings.reset();
}

// Both layouts are tried, since each would put the node somewhere else if the pin did not hold.
void TestSitePins::pinsSurviveARestart_data()
{
    QTest::addColumn<bool>("arranged");
    QTest::newRow("arranged") << true;
    QTest::newRow("spread under the parent") << false;
}

void TestSitePins::pinsSurviveARestart()
{
    QFETCH(bool, arranged);
    // A negative coordinate, so that the sign has to survive the file as well.
    const QPoint placed(-900, 700);
    {
        Start first(arranged);
        first.drop(endDevice, placed);
        QCOMPARE(first.placeOf(endDevice), placed);
    }
    Start second(arranged);
    QVERIFY(second.network.list.isPinned(endDevice));
    // The router was reported too but never dropped, so a restart must not pin it.
    QVERIFY(!second.network.list.isPinned(router));
    QCOMPARE(second.placeOf(endDevice), placed);
}

void TestSitePins::unpinnedIsForgottenInTheFile()
{
    {
        // Pinned and unpinned within one start: the file must not keep the pin from the step
        // between.
        Start first(true);
        first.drop(endDevice, QPoint(500, 900));
        first.network.list.unpin(endDevice);
    }
    Start second(true);
    QVERIFY(second.network.list.pinnedPlaces().isEmpty());
}

void TestSitePins::anotherSiteBringsItsOwnPins()
{
    Start start(false);
    start.drop(endDevice, QPoint(-600, 800));
    const QString other = data->filePath(QStringLiteral("other.lsmsite"));
    QVERIFY(start.store.create(other));
    QVERIFY2(start.network.list.pinnedPlaces().isEmpty(), "the new site has no pins");

    // Pinned in the other site only. Back in the default one, the list has to hold just the end
    // device's pin: the router's is neither carried over nor merged.
    start.drop(router, QPoint(300, 300));
    QVERIFY(start.store.open(SiteStore::defaultPath()));
    QCOMPARE(start.network.list.pinnedPlaces().keys(), QList<int>{endDevice});
    QCOMPARE(start.placeOf(endDevice), QPoint(-600, 800));
}

QTEST_MAIN(TestSitePins)
#include "tst_sitepins.moc"
