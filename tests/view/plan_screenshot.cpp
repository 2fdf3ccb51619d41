// Renders a named network of simulated nodes on a floor plan drawn here
// (rooms, walls, doors), a few nodes left in the tray, for a look at Plan mode:
//   QT_QPA_PLATFORM=offscreen plan-screenshot out.png [nodes] [dim]
#include "SimulatedNetwork.h"
#include "ViewTestSupport.h"
#include "model/Site.h"
#include "view/NetworkView.h"
#include "view/PlanImage.h"
#include "view/PlanMode.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {
// The grid of 4 by 3 rooms, each 600 by 500, makes a plan of 2400 by 1500 pixels. The names below
// run row by row, so index 6, "Hall", is column 2 of row 1.
constexpr int columns = 4;
constexpr int rows = 3;
const QSize roomSize(600, 500);

const char* const roomNames[columns * rows] = {"Boiler room", "Workshop", "Store",   "Office",
                                               "Lab",         "Kitchen",  "Hall",    "Meeting",
                                               "Server",      "Library",  "Loading", "Gate"};

QByteArray drawnPlan()
{
    QImage plan(columns * roomSize.width(), rows * roomSize.height(), QImage::Format_RGB32);
    plan.fill(QColor(250, 248, 240));
    QPainter painter(&plan);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("DejaVu Sans"), 28);
    painter.setFont(font);
    for (int column = 0; column < columns; ++column) {
        for (int row = 0; row < rows; ++row) {
            const QRect room(QPoint(column * roomSize.width(), row * roomSize.height()), roomSize);
            painter.setPen(QPen(QColor(60, 60, 60), 12));
            // Inset by half the pen's width of 12, so the wall's stroke stays inside its own room
            // and does not paint over the neighbour's.
            painter.drawRect(room.adjusted(6, 6, -6, -6));
            // A door in the lower wall and a window in the upper one.
            painter.fillRect(room.left() + 240, room.bottom() - 14, 110, 20, QColor(250, 248, 240));
            painter.setPen(QPen(QColor(110, 160, 220), 8));
            painter.drawLine(room.left() + 150, room.top() + 6, room.left() + 450, room.top() + 6);
            painter.setPen(QColor(120, 120, 120));
            painter.drawText(room.adjusted(30, 30, -30, -30), Qt::AlignLeft | Qt::AlignTop,
                             QLatin1String(roomNames[row * columns + column]));
        }
    }
    // The painter must let go of the image before it is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    plan.save(&buffer, "png");
    return bytes;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: %s <file.png> [nodes] [dim 0-1]\n", argv[0]);
        return 2;
    }
    // Set before the view exists, so that default QSettings objects use a store of their own.
    QCoreApplication::setOrganizationName(QStringLiteral("Vantrel-screenshot"));
    NetworkOptions options;
    // Text that is not a number reads as 0 and is clamped to one node.
    options.nodes = argc > 2 ? std::clamp(atoi(argv[2]), 1, 200) : 24;
    const SimulatedNetwork network(options);

    NodeList nodes;
    nodes.setArranged(true);
    NetworkView view(nodes);
    view.resize(1600, 1000);
    view.show();
    view.setNodeState(SinkReading, 0);
    // Addresses divisible by 7 report 2.3 V and the others 3.1 V, so the picture shows both low
    // and high values.
    for (const SimNode& node : network.nodes())
        report(nodes, node.address, 21, node.address % 7 == 0 ? 23 : 31);
    view.applyPendingChanges();
    view.arrangeNetwork();
    view.glideStep(1);

    Site site;
    FloorPlan plan;
    plan.format = QStringLiteral("png");
    plan.image = drawnPlan();
    plan.dim = argc > 3 ? std::clamp(atof(argv[3]), 0.0, 1.0) : 0.2;
    QHash<int, SiteEntry> entries;
    // The sink in the hall; the others room by room, two or three to a room,
    // the last four still in the tray.
    entries[0].planPlace = QPointF(2.5 * roomSize.width(), 1.7 * roomSize.height());
    int placed = 0;
    // With 24 nodes this is 20. With four or fewer it is zero or less, and all of them stay in the
    // tray.
    const int shown = int(network.nodes().size()) - 4;
    for (const SimNode& node : network.nodes()) {
        SiteEntry& entry = entries[node.address];
        // Nodes are dealt out to the 12 rooms in turn, and each further round is shifted right and
        // down. The node with placed = 14 gets room 2 and the name "Store 2"; its corner is (1200,
        // 0) and its place (1600, 320). Nodes for the tray get a name but no place.
        const int room = placed % (columns * rows);
        entry.name =
            QStringLiteral("%1 %2").arg(QLatin1String(roomNames[room])).arg(placed / 12 + 1);
        if (placed < shown) {
            const QPointF corner((room % columns) * roomSize.width(),
                                 (room / columns) * roomSize.height());
            entry.planPlace =
                corner + QPointF(170 + (placed / 12) * 230, 200 + (placed / 12) * 120);
        }
        ++placed;
    }
    site.replace(QStringLiteral("Plant"), entries, {}, {}, plan);
    // The spy must exist before the plan is handed over, or an early signal would be missed.
    QSignalSpy ready(view.plan()->image(), &PlanImage::ready);
    view.setSite(&site);
    view.plan()->setWanted(true);
    // Asking isReady() first matters: if the image is done already, no further signal need come
    // and the wait would run its full 30 s.
    if (!view.plan()->image()->isReady() && !ready.wait(30000))
        return 1;
    view.fitNetwork();
    // Runs the event loop for a moment, so that pending updates are handled before the grab.
    QTest::qWait(200);
    return view.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
