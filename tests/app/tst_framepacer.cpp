// A window's paints come at most once a frame, and none asked for is lost.
#include "app/FramePacer.h"

#include <QPaintEvent>
#include <QTest>
#include <QWidget>

namespace {
class CountingWidget : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};
} // namespace

class TestFramePacer : public QObject
{
    Q_OBJECT

private slots:
    void paintsWithinAFrameWait();
    void childPaintsArePacedWithTheWindow();
};

// A frame long enough that a loaded machine cannot let it pass between two
// steps of the test.
constexpr int longFrameMs = 2000;

void TestFramePacer::paintsWithinAFrameWait()
{
    CountingWidget window;
    new FramePacer(window, longFrameMs);
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const int shown = window.paints;

    // The first request of a frame is painted at once.
    window.update();
    QTRY_COMPARE(window.paints, shown + 1);

    // Later ones in the same frame wait for it to end, and make one paint.
    for (int i = 0; i < 5; ++i) {
        window.update(QRect(i * 10, 0, 10, 10));
        QCoreApplication::processEvents();
    }
    QCOMPARE(window.paints, shown + 1);
    QTRY_COMPARE_WITH_TIMEOUT(window.paints, shown + 2, 3 * longFrameMs);
}

void TestFramePacer::childPaintsArePacedWithTheWindow()
{
    QWidget window;
    auto* child = new CountingWidget;
    child->setParent(&window);
    child->resize(100, 100);
    new FramePacer(window, longFrameMs);
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const int shown = child->paints;

    child->update();
    QTRY_COMPARE(child->paints, shown + 1);
    child->update();
    QCoreApplication::processEvents();
    QCOMPARE(child->paints, shown + 1);
    QTRY_COMPARE_WITH_TIMEOUT(child->paints, shown + 2, 3 * longFrameMs);
}

QTEST_MAIN(TestFramePacer)
#include "tst_framepacer.moc"
