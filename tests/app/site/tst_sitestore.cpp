/*
 * Checks the store of the site in use against real files in a temporary directory. The tests edit
 * names through the store and read the files back through a separate SiteFile, so what is on disk
 * is checked apart from what is in memory. init() has to run before a store is made, because it
 * decides where the default site lies. A later start is played by a second store, which learns the
 * last site used from the settings.
 */
#include "app/site/SiteStore.h"
#include "model/Settings.h"
#include "store/SiteFile.h"
#include "support/TestSettings.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// The site in use across starts: Default at first, then the last one used;
// a bad file leaves the site in use as it was; every edit is in the file.
class TestSiteStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaultAtFirstThenTheLastUsed();
    void aBadSiteLeavesTheOneInUse();
    void aLastSiteGoneFallsBackToDefault();
    void savedAsGoesOnWithTheCopy();
    void importsAllOrNothing();

private:
    // Site and CSV files made by name lie in the test's own directory and go with it.
    QString path(const char* name) const { return data->filePath(QLatin1String(name)); }
    // The names a fresh start would find in the file.
    static QString nameInFile(const QString& file, int address);

    std::unique_ptr<TestSettings> settings;
    std::unique_ptr<QTemporaryDir> data;
};

void TestSiteStore::init()
{
    settings = std::make_unique<TestSettings>();
    data = std::make_unique<QTemporaryDir>();
    QVERIFY(data->isValid());
    // AppDataLocation follows it, so that no test touches the user's sites.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data->path()));
}

void TestSiteStore::cleanup()
{
    data.reset();
    settings.reset();
}

// When the file cannot be read, the error comes back in brackets in place of the name, so a failed
// comparison shows the reason. An address without an entry gives the name of a default SiteEntry.
QString TestSiteStore::nameInFile(const QString& file, int address)
{
    SiteFile site;
    QHash<int, SiteEntry> entries;
    if (!site.open(file) || !site.read(entries))
        return QStringLiteral("(%1)").arg(site.errorString());
    return entries.value(address).name;
}

void TestSiteStore::defaultAtFirstThenTheLastUsed()
{
    {
        SiteStore store;
        QVERIFY2(store.openLast(), qPrintable(store.errorString()));
        QCOMPARE(store.title(), QStringLiteral("Default"));
        QCOMPARE(store.path(), SiteStore::defaultPath());
        // Makes sure that the directory set in init() is really followed before a name is written.
        QVERIFY(SiteStore::defaultPath().startsWith(data->path()));
        store.site().setName(0x1B, QStringLiteral("Boiler room"));
        // create() makes the new site the one in use, so the next name goes to Plant. The same
        // address gets a different name in each file, which shows any edit that lands in the wrong
        // one.
        QVERIFY(store.create(path("Plant.lsmsite")));
        store.site().setName(0x1B, QStringLiteral("Pump"));
    }
    // The next start: the site used last, its names as left.
    SiteStore store;
    QVERIFY(store.openLast());
    QCOMPARE(store.title(), QStringLiteral("Plant"));
    QCOMPARE(store.site().name(0x1B), QStringLiteral("Pump"));
    QCOMPARE(nameInFile(SiteStore::defaultPath(), 0x1B), QStringLiteral("Boiler room"));
}

void TestSiteStore::aBadSiteLeavesTheOneInUse()
{
    SiteStore store;
    QVERIFY(store.openLast());
    store.site().setName(2, QStringLiteral("Gate"));
    QFile bad(path("Bad.lsmsite"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // Plain text under a site's name: the contents decide, not the ending.
    bad.write("address,name\n");
    bad.close();
    // Set up after the first edit and just before the failing open, so it would catch a site
    // replaced and then put back.
    QSignalSpy replaced(&store.site(), &Site::replaced);

    QVERIFY(!store.open(bad.fileName()));
    QCOMPARE(store.errorString(),
             QStringLiteral("Cannot open %1: it is not a site file.").arg(bad.fileName()));
    QCOMPARE(store.title(), QStringLiteral("Default"));
    QCOMPARE(replaced.size(), 0);
    // Still written where it was.
    store.site().setName(3, QStringLiteral("Hall"));
    QCOMPARE(nameInFile(SiteStore::defaultPath(), 3), QStringLiteral("Hall"));
    QCOMPARE(Settings::lastSite(), SiteStore::defaultPath());
}

void TestSiteStore::aLastSiteGoneFallsBackToDefault()
{
    // Written before the store is made, as if an earlier start had left it behind.
    Settings::setValue(Settings::Key::LastSite, path("Gone.lsmsite"));
    SiteStore store;
    // Has to listen before openLast(), which reports the problem while it runs. Falling back still
    // counts as success, so the signal is how the user learns of it.
    QSignalSpy problems(&store, &SiteStore::problem);
    QVERIFY(store.openLast());
    QCOMPARE(store.title(), QStringLiteral("Default"));
    QCOMPARE(problems.size(), 1);
    QCOMPARE(problems.first().first().toString(),
             QStringLiteral("Cannot open %1: there is no such file.").arg(path("Gone.lsmsite")));
}

void TestSiteStore::savedAsGoesOnWithTheCopy()
{
    SiteStore store;
    QVERIFY(store.openLast());
    store.site().setName(5, QStringLiteral("Kitchen"));
    QVERIFY2(store.saveAs(path("Copy.lsmsite")), qPrintable(store.errorString()));
    QCOMPARE(store.title(), QStringLiteral("Copy"));
    QCOMPARE(store.site().name(5), QStringLiteral("Kitchen"));
    // From here on edits go to the copy, and the file it was made from keeps the name it had at
    // that moment.
    store.site().setName(5, QStringLiteral("Scullery"));
    QCOMPARE(nameInFile(path("Copy.lsmsite"), 5), QStringLiteral("Scullery"));
    QCOMPARE(nameInFile(SiteStore::defaultPath(), 5), QStringLiteral("Kitchen"));
    // Never over another file.
    QVERIFY(!store.saveAs(SiteStore::defaultPath()));
    // A refused copy leaves the site in use unchanged.
    QCOMPARE(store.title(), QStringLiteral("Copy"));
}

void TestSiteStore::importsAllOrNothing()
{
    SiteStore store;
    QVERIFY(store.openLast());
    QFile csv(path("names.csv"));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    // Two ways to write an address: with 0x, and as bare hex digits in either case, so 27a is
    // looked up as 0x27A below.
    csv.write("0x1B,Boiler room,Left door\n27a,Roof\n");
    csv.close();
    QVERIFY2(store.importNames(csv.fileName()), qPrintable(store.errorString()));
    QCOMPARE(store.importedCount(), 2);
    QCOMPARE(nameInFile(SiteStore::defaultPath(), 0x27A), QStringLiteral("Roof"));

    // Opening for writing empties the file, so the two lines from before are gone.
    QVERIFY(csv.open(QIODevice::WriteOnly));
    // The first line is good and the second is not. The good one must not be applied either: the
    // name stays Boiler room, in memory and in the file.
    csv.write("0x1B,Pump\nnowhere,Attic\n");
    csv.close();
    QVERIFY(!store.importNames(csv.fileName()));
    // Lines are counted from 1, and the message points at the one that failed.
    QVERIFY(store.errorString().contains(QStringLiteral(": line 2: ")));
    QCOMPARE(store.site().name(0x1B), QStringLiteral("Boiler room"));
    QCOMPARE(nameInFile(SiteStore::defaultPath(), 0x1B), QStringLiteral("Boiler room"));
}

// Runs without a GUI application, as nothing here needs a window.
QTEST_GUILESS_MAIN(TestSiteStore)
#include "tst_sitestore.moc"
