// The map comes back as the user left it: folds and focus are kept in the
// site, and another site brings its own.
#include "app/site/SiteFocus.h"
#include "app/site/SiteStore.h"
#include "model/NodeList.h"
#include "support/TestSettings.h"
#include "view/MapFocus.h"
#include "view/NetworkView.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
constexpr int router = 0x0001;

// One start of the program with the last site used.
struct Start
{
    // The order of these members matters: the view refers to the nodes, and kept refers to the
    // site and the view's focus. It is thus in place before openLast() below loads a site, and is
    // the first to be destroyed.
    SiteStore store;
    NodeList nodes;
    NetworkView view{nodes};
    SiteFocus kept{store.site(), *view.focus()};

    Start()
    {
        // The site comes before the nodes, so a fold kept in the file is read while the router it
        // belongs to is not yet in the list.
        store.openLast();
        for (int address : {router, 0x0002, 0x143D})
            nodes.applyReport(quint16(address), 20, 33);
        // No event loop runs here, so the reports are brought into the view by hand before a test
        // asks what is hidden.
        view.applyPendingChanges();
    }
};

NodeFilter routers()
{
    NodeFilter filter;
    filter.kind = NodeFilter::Kind::Role;
    filter.role = NodeRole::Router;
    return filter;
}
} // namespace

class TestSiteFocus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void foldsAndFocusSurviveARestart();
    void anotherSiteBringsItsOwn();

private:
    std::unique_ptr<TestSettings> settings;
    std::unique_ptr<QTemporaryDir> data;
};

void TestSiteFocus::init()
{
    settings = std::make_unique<TestSettings>();
    data = std::make_unique<QTemporaryDir>();
    QVERIFY(data->isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(data->path()));
}

void TestSiteFocus::cleanup()
{
    data.reset();
    settings.reset();
}

void TestSiteFocus::foldsAndFocusSurviveARestart()
{
    {
        // Ends with the block, before the second start opens the same file. Nothing is saved by
        // hand.
        Start first;
        first.view.focus()->fold(router);
        first.view.focus()->setFilter(routers());
        QVERIFY(first.view.focus()->isHidden(0x0002));
    }
    Start second;
    QVERIFY(second.view.focus()->isFolded(router));
    QVERIFY(second.view.focus()->isHidden(0x0002));
    QVERIFY(second.view.focus()->filter() == routers());
}

void TestSiteFocus::anotherSiteBringsItsOwn()
{
    Start start;
    start.view.focus()->fold(router);
    // Creating a site also switches to it. The emptied folds must not be written into the site
    // just left, which the return to the default path below shows.
    QVERIFY(start.store.create(data->filePath(QStringLiteral("other.lsmsite"))));
    QVERIFY(start.view.focus()->folded().isEmpty());
    QVERIFY(start.view.focus()->filter() == NodeFilter());

    QVERIFY(start.store.open(SiteStore::defaultPath()));
    QCOMPARE(start.view.focus()->folded(), QSet<int>{router});
}

QTEST_MAIN(TestSiteFocus)
#include "tst_sitefocus.moc"
