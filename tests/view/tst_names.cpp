// The user's names wherever a node is shown: under its ball, in its tooltip,
// its menu, the Nodes table and its details, and found by Find.
#include "ViewTestCase.h"
#include "ViewTestSupport.h"
#include "model/Site.h"
#include "support/ReportedNetwork.h"
#include "view/FindNodeField.h"
#include "view/NetworkView.h"
#include "view/Node.h"
#include "view/NodesPanel.h"

#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStyleOptionGraphicsItem>
#include <QTableView>
#include <QTest>
#include <memory>

namespace {
// The node alone, drawn at this zoom on white.
QImage drawn(Node& node, qreal zoom)
{
    const QRectF area(-110, -60, 220, 150);
    QImage image((area.size() * zoom).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(zoom, zoom);
    painter.translate(-area.topLeft());
    QStyleOptionGraphicsItem option;
    node.paint(&painter, &option, nullptr);
    return image;
}

// Pixels darker than mid grey within the caption's place.
int inkUnderBall(const QImage& image, qreal zoom)
{
    const QRect place = QRectF(QPointF(Node::captionRect().topLeft()) - QPointF(-110, -60),
                               QSizeF(Node::captionRect().size()))
                            .toRect();
    int ink = 0;
    for (int y = int(place.top() * zoom); y < int(place.bottom() * zoom); ++y)
        for (int x = int(place.left() * zoom); x < int(place.right() * zoom); ++x)
            ink += qGray(image.pixel(x, y)) < 128;
    return ink;
}
} // namespace

class TestNames : public ViewTestCase
{
    Q_OBJECT

private slots:
    void captionUnderTheBall();
    void tooltipAndMenu();
    void findCyclesThroughNames_data();
    void findCyclesThroughNames();
    void tableAndDetails();
};

void TestNames::captionUnderTheBall()
{
    NetworkView view(nodeList());
    Site site;
    site.setName(0x0001, QStringLiteral("Boiler room"));
    report(nodeList(), 0x0001);
    report(nodeList(), 0x796F);
    view.applyPendingChanges();
    view.setSite(&site);
    Node* named = itemOf(view, 0x0001);
    Node* plain = itemOf(view, 0x796F);
    QCOMPARE(named->caption(), QStringLiteral("Boiler room"));
    QCOMPARE(plain->caption(), QString());
    // The bounds take the caption in; a node without one keeps the ball's.
    QVERIFY(named->boundingRect().contains(Node::captionRect()));
    QCOMPARE(plain->boundingRect(), QRectF(-53, -53, 108, 108));

    QVERIFY(inkUnderBall(drawn(*named, 1), 1) > 50);
    QCOMPARE(inkUnderBall(drawn(*plain, 1), 1), 0);
    // Too small to read: no caption, as no other label.
    QCOMPARE(inkUnderBall(drawn(*named, 0.35), 0.35), 0);

    // The ball and its four lines are drawn as without a name.
    const QImage before = drawn(*named, 1);
    site.setName(0x0001, QString());
    QCOMPARE(named->caption(), QString());
    const QImage after = drawn(*named, 1);
    QCOMPARE(before.copy(0, 0, before.width(), 110), after.copy(0, 0, after.width(), 110));

    // A newcomer shows its name at once; the sink is the dongle and has none.
    site.setName(0x0002, QStringLiteral("Hall"));
    site.setName(0, QStringLiteral("Dongle"));
    report(nodeList(), 0x0002);
    view.applyPendingChanges();
    QCOMPARE(itemOf(view, 0x0002)->caption(), QStringLiteral("Hall"));
    QCOMPARE(itemOf(view, 0)->caption(), QString());
}

void TestNames::tooltipAndMenu()
{
    NetworkView view(nodeList());
    Site site;
    report(nodeList(), 0x0001);
    view.applyPendingChanges();
    view.setSite(&site);
    site.setName(0x0001, QStringLiteral("Boiler room"));
    const QStringList lines = itemOf(view, 0x0001)->toolTipText().split(u'\n');
    QCOMPARE(lines.value(1), QStringLiteral("Name: Boiler room"));
    QCOMPARE(lines.value(2), QStringLiteral("Address: 0x0001"));
    site.setNote(0x0001, QStringLiteral("Behind the left door"));
    QCOMPARE(itemOf(view, 0x0001)->toolTipText().split(u'\n').value(2),
             QStringLiteral("Note: Behind the left door"));

    std::unique_ptr<QMenu> menu(view.nodeMenu(0x0001, nullptr));
    QVERIFY(menu);
    auto* name = menu->findChild<QAction*>(QStringLiteral("nameNodeAct"));
    QVERIFY(name);
    QSignalSpy asked(&view, &NetworkView::nameRequested);
    name->trigger();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().first().toInt(), 0x0001);
}

void TestNames::findCyclesThroughNames_data()
{
    QTest::addColumn<QString>("text");
    // The node selected after each Return.
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QString>("said");

    QTest::newRow("one name, any case") << "BOILER" << QList<int>{0x0002, 0x0002} << "";
    QTest::newRow("several, in address order, round again")
        << "room" << QList<int>{0x0001, 0x0002, 0x796F, 0x0001} << "1 of 3 names";
    // "cafe" reads as hex too; the name comes first.
    QTest::newRow("a name that reads as hex") << "cafe" << QList<int>{0x287C} << "";
    QTest::newRow("a plain number is an address") << "1" << QList<int>{0x0001} << "";
    QTest::newRow("an address holding no name") << "0x796f" << QList<int>{0x796F} << "";
    QTest::newRow("a named node not on the map")
        << "attic" << QList<int>{-1} << "No node of that name or address";
    QTest::newRow("no name holds it")
        << "garage" << QList<int>{-1} << "No node of that name or address";
}

void TestNames::findCyclesThroughNames()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, selected);
    QFETCH(QString, said);

    NetworkView view(nodeList());
    Site site;
    site.setName(0x0001, QStringLiteral("Living room"));
    site.setName(0x0002, QStringLiteral("Boiler Room"));
    site.setName(0x796F, QStringLiteral("Bathroom"));
    site.setName(0x287C, QStringLiteral("Cafe"));
    site.setName(0x0BAD, QStringLiteral("Attic"));
    for (int address : {0x0001, 0x0002, 0x796F, 0x287C})
        report(nodeList(), address);
    view.applyPendingChanges();
    view.setSite(&site);
    FindNodeField field(&view);
    field.lineEdit()->setText(text);
    for (qsizetype i = 0; i < selected.size(); ++i) {
        QTest::keyClick(field.lineEdit(), Qt::Key_Return);
        QCOMPARE(view.selectedNode(), selected[i]);
        if (i == 0)
            QCOMPARE(field.message(), said);
    }
}

void TestNames::tableAndDetails()
{
    ReportedNetwork network;
    Site site;
    network.table.setSite(&site);
    network.report(0x0001, 1000, 20, 30);
    network.report(0x0002, 2000, 21, 31);
    network.table.flush();
    NodesPanel panel(network.table, network.history);
    panel.resize(900, 600);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const QModelIndex cell =
        network.table.index(network.table.rowOf(0x0002), NodeTableModel::NameColumn);
    QCOMPARE(network.table.headerData(NodeTableModel::NameColumn, Qt::Horizontal).toString(),
             QStringLiteral("Name"));
    QVERIFY(cell.flags() & Qt::ItemIsEditable);
    QVERIFY(!(network.table.index(cell.row(), NodeTableModel::AddressColumn).flags() &
              Qt::ItemIsEditable));

    // Typed into the cell: the site has it, and the row, the filter and the details show it.
    QVERIFY(network.table.setData(cell, QStringLiteral("  Boiler   room ")));
    QCOMPARE(site.name(0x0002), QStringLiteral("Boiler room"));
    QCOMPARE(cell.data().toString(), QStringLiteral("Boiler room"));
    panel.filterField()->setText(QStringLiteral("boiler"));
    QCOMPARE(panel.sortedModel()->rowCount(), 1);
    panel.filterField()->clear();
    panel.selectNode(0x0002);
    QCOMPARE(panel.detail(QStringLiteral("name")), QStringLiteral("Boiler room"));

    // Named elsewhere (the map's menu, an import): the row follows.
    QSignalSpy changed(&network.table, &QAbstractItemModel::dataChanged);
    site.setName(0x0001, QStringLiteral("Gate"));
    network.table.flush();
    QVERIFY(!changed.isEmpty());
    QCOMPARE(network.table.index(network.table.rowOf(0x0001), NodeTableModel::NameColumn)
                 .data()
                 .toString(),
             QStringLiteral("Gate"));

    // A double-click on the cell opens the editor.
    QTableView* table = panel.tableView();
    const QModelIndex shown = panel.sortedModel()->mapFromSource(cell);
    table->scrollTo(shown);
    const QPoint at = table->visualRect(shown).center();
    // A real double-click starts with a press on the same cell.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(table->viewport()->findChild<QLineEdit*>());
}

QTEST_MAIN(TestNames)
#include "tst_names.moc"
