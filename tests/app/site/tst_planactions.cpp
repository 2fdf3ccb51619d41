// The site's floor plan from the window: a picture taken into the site (or
// refused with the file and the reason), kept in its file across opens,
// fitted, dimmed, and the Plan action that shows it, or says why it cannot.
#include "app/MessageBox.h"
#include "app/site/PlanActions.h"
#include "app/site/SiteStore.h"
#include "support/TestSettings.h"
#include "view/NetworkView.h"
#include "view/PlanMode.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
// The window's parts the plan's actions use.
struct Window
{
    QMainWindow window;
    NodeList nodes;
    // Neither the view nor the two pointers below need a delete: the menu and the action are made
    // as the window's children, and setCentralWidget() hands it the view.
    NetworkView* view = new NetworkView(nodes);
    QMenu* siteMenu = new QMenu(&window);
    QAction* toggle = new QAction(&window);
    SiteStore store;
    // Owned by the window, as in the program.
    PlanActions* plans = nullptr;

    Window()
    {
        // PlanActions gets the window but not the toggle, so the toggle can only be found among
        // the window's children. The names are therefore set before PlanActions is made.
        siteMenu->setObjectName(QStringLiteral("siteMenu"));
        toggle->setObjectName(QStringLiteral("planAct"));
        toggle->setCheckable(true);
        window.setCentralWidget(view);
        window.resize(1000, 700);
        // Opened before PlanActions exists: a plan kept by an earlier start is already in the site
        // when the actions are built, so no later change of the site is there to bring it up.
        store.openLast();
        view->setSite(&store.site());
        plans = new PlanActions(window, *view, store.site(), siteMenu);
    }
};
} // namespace

class TestPlanActions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pictureRefused_data();
    void pictureRefused();
    void takenAndKeptInTheSite();
    void withoutAPlanTheActionSaysWhy();

private:
    QString writePicture(const char* name, QSize size) const;

    std::unique_ptr<TestSettings> settings;
    std::unique_ptr<QTemporaryDir> data;
};

// QtTest runs this before each test and each data row, so no row sees the sites or settings of
// another. The environment is set before a Window opens its store, and the history is emptied
// because pictureRefused() counts exactly one box.
void TestPlanActions::init()
{
    settings = std::make_unique<TestSettings>();
    data = std::make_unique<QTemporaryDir>();
    QVERIFY(data->isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(data->path()));
    MessageBox::setAnswer(QMessageBox::Ok);
    MessageBox::clearHistory();
}

void TestPlanActions::cleanup()
{
    MessageBox::setAnswer(std::nullopt);
    data.reset();
    settings.reset();
}

QString TestPlanActions::writePicture(const char* name, QSize size) const
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The unnamed painter ends with this statement, so the drawing is finished before the image is
    // saved.
    QPainter(&image).drawRect(10, 10, size.width() / 2, size.height() / 2);
    const QString path = data->filePath(QLatin1String(name));
    image.save(path);
    return path;
}

// A size of -1 means that no file is written, 0 leaves just the bytes, and a larger one stretches
// the file to that length.
void TestPlanActions::pictureRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a GIF") << "plan.gif" << QByteArray("GIF89a") << qint64(0)
                           << "not a PNG, JPEG or SVG picture";
    // The ending alone does not settle it: the name promises a PNG, and the bytes are what gets
    // the file refused.
    QTest::newRow("text named PNG")
        << "plan.png" << QByteArray("walls") << qint64(0) << "no PNG picture";
    QTest::newRow("empty SVG") << "plan.svg" << QByteArray() << qint64(0) << "no SVG picture";
    // One byte past the limit, the smallest size that has to be refused for its length.
    QTest::newRow("over 64 MiB") << "huge.jpg" << QByteArray("\xFF\xD8")
                                 << qint64(PlanActions::largestFile + 1) << "larger than 64 MiB";
    QTest::newRow("missing") << "gone.png" << QByteArray() << qint64(-1) << "";
}

void TestPlanActions::pictureRefused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, size);
    QFETCH(QString, reason);
    const QString path = data->filePath(name);
    if (size >= 0) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Sparse: no 64 MiB written.
        if (size > 0)
            QVERIFY(file.resize(size));
    }
    Window shown;
    // A refusal has to leave everything as it was: no plan in the site, the toggle still disabled,
    // and one box that names the file.
    QVERIFY(!shown.plans->takePicture(path));
    QVERIFY(shown.store.site().plan().isEmpty());
    QCOMPARE(MessageBox::history().size(), 1);
    const QString told = MessageBox::history().first().text;
    QVERIFY2(told.startsWith(QStringLiteral("Cannot use %1 as a floor plan: ").arg(path)) &&
                 told.contains(reason),
             qPrintable(told));
    QVERIFY(!shown.toggle->isEnabled());
}

void TestPlanActions::takenAndKeptInTheSite()
{
    const QString path = writePicture("hall.png", QSize(800, 400));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Declared outside the block, so that it outlives the first window and can be compared with
    // what the second one reads.
    FloorPlan kept;
    {
        Window shown;
        // The plan is fitted to the visible part of the map, so the window is on screen with its
        // final size before the picture is taken.
        shown.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        QVERIFY(shown.plans->takePicture(path));
        kept = shown.store.site().plan();
        QCOMPARE(kept.format, QStringLiteral("png"));
        // The site keeps the file's own bytes, not a picture encoded again.
        QCOMPARE(kept.image, bytes);
        // Shown at once, fitted to the map as it is, and kept for the next start.
        QVERIFY(shown.view->plan()->isOn());
        QVERIFY(shown.toggle->isEnabled() && shown.toggle->isChecked());
        QVERIFY(Settings::showPlan());
        const QRectF seen = shown.view->mapToScene(shown.view->viewport()->rect()).boundingRect();
        // The origin is the top left corner in the scene, and the scale turns picture pixels into
        // scene units: at scale 2 the 800 x 400 picture would cover 1600 x 800.
        const QRectF planRect(kept.origin, QSizeF(800, 400) * kept.scale);
        QVERIFY(seen.contains(planRect));
        // Without a lower bound a plan shrunk to a dot would pass the check above.
        QVERIFY(planRect.width() > seen.width() / 2);

        shown.plans->setDim(0.5);
        // The origin has to move with the scale. With a step of 2, a plan at (0, 0) and scale 1
        // would go to (-400, -200), which leaves its middle at (400, 200).
        shown.plans->scalePlan(PlanActions::scaleStep);
        // Read again, since the copy taken above still has the old dim and scale.
        kept = shown.store.site().plan();
        QCOMPARE(kept.dim, 0.5);
        // Scaled about its middle.
        QCOMPARE(QRectF(kept.origin, QSizeF(800, 400) * kept.scale).center(), planRect.center());
    }
    // The next start: the same plan from the file, shown as it was left.
    Window again;
    QCOMPARE(again.store.site().plan(), kept);
    QVERIFY(again.view->plan()->isOn());
    QVERIFY(again.toggle->isChecked());
}

void TestPlanActions::withoutAPlanTheActionSaysWhy()
{
    Window shown;
    QVERIFY(!shown.toggle->isEnabled());
    QVERIFY(shown.toggle->toolTip().contains(QLatin1String("no floor plan yet")));
    // The menu's own actions are found by name among its children, and follow the site's plan just
    // as the toggle does.
    for (const char* name : {"fitPlanAct", "planLargerAct", "removePlanAct"})
        QVERIFY(!shown.siteMenu->findChild<QAction*>(QLatin1String(name))->isEnabled());
    QVERIFY(shown.plans->takePicture(writePicture("yard.png", QSize(300, 300))));
    QVERIFY(shown.siteMenu->findChild<QAction*>(QStringLiteral("fitPlanAct"))->isEnabled());
    // The user turns it off: the tree, and so at the next start.
    shown.toggle->trigger();
    // trigger() flips a checkable action as a click would. Only the showing changes: the plan
    // stays in the site until removePlan() below.
    QVERIFY(!shown.view->plan()->isOn());
    QVERIFY(!Settings::showPlan());
    shown.plans->removePlan();
    QVERIFY(!shown.toggle->isEnabled());
    QVERIFY(shown.store.site().plan().isEmpty());
}

QTEST_MAIN(TestPlanActions)
#include "tst_planactions.moc"
