// Renders a small network offscreen for the README:
//   QT_QPA_PLATFORM=offscreen view-screenshot docs/images/view-small-tree.png
// With --alert, one node's supply runs low and it carries the warning mark:
//   QT_QPA_PLATFORM=offscreen view-screenshot docs/guide/alerts.png --alert
#include "ViewTestSupport.h"
#include "model/AlertRules.h"
#include "view/NetworkView.h"
#include "view/Node.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool alert = argc == 3 && qstrcmp(argv[2], "--alert") == 0;
    if (argc != 2 && !alert) {
        fprintf(stderr, "usage: %s <file.png> [--alert]\n", argv[0]);
        return 2;
    }
    // Celsius, the default, whatever the user's stored options say.
    QCoreApplication::setOrganizationName(QStringLiteral("Vantrel-screenshot"));

    NodeList nodes;
    NetworkView view(nodes);
    AlertRules rules;
    view.setAlertRules(&rules);
    view.setNodeState(SinkReading, 0);
    // The sink's children first: a later sibling re-spreads a row but not
    // the rows below it, which could then overlap.
    report(nodes, 1, 24, 33);     // router under the sink
    report(nodes, 31087, 27, 28); // end device under the sink
    report(nodes, 5183, 19, 30);  // router under 5182, which stays a placeholder
    report(nodes, 2, -5, 31);     // router under 1
    report(nodes, 5181, 21, 29);  // end device under 1
    view.applyPendingChanges();
    report(nodes, 5181, 22, 29); // a fresh report: this node is drawn flashing
    view.applyPendingChanges();
    if (alert) {
        report(nodes, 31087, 27, 23);
        view.applyPendingChanges();
        rules.report(31087, 23, 0, false);
    }

    const QRectF area = view.scene()->itemsBoundingRect().adjusted(-30, -30, 30, 30);
    QImage image(area.size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    view.scene()->render(&painter, QRectF(image.rect()), area);
    painter.end();
    return image.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
