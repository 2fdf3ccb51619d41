/*
 * Writes a session's reports or a picture of the map, choosing the writer by the path's suffix.
 * askPath() completes the name the user typed, and write() takes such a path and returns an empty
 * string or a full sentence about the failure. The picture writers return just the reason, which
 * write() wraps with the file's name.
 */
#include "app/session/Export.h"

#include "store/SessionCsv.h"
#include "view/NetworkView.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

namespace Export {
namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("Export", text);
}

QString cannotExport(const QString& path, const QString& reason)
{
    return tr("Cannot export to %1: %2.").arg(path, reason);
}

QString writePng(const QString& path, NetworkView& view, const QRectF& area)
{
    // Twice the screen's size, so that the labels stay sharp when printed.
    QImage image((area.size() * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the background is painted before the map.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    view.renderNetwork(&painter, QRectF(image.rect()), area);
    // The painter must let go of the image before it is saved.
    painter.end();
    return image.save(path, "PNG") ? QString() : tr("it cannot be written");
}

QString writeSvg(const QString& path, NetworkView& view, const QRectF& area, const QString& title)
{
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(area.size().toSize());
    // The drawing starts at the origin whatever the area's own corner is, so the view box and the
    // render target both begin at (0, 0).
    svg.setViewBox(QRectF(QPointF(0, 0), area.size()));
    svg.setTitle(title);
    QPainter painter;
    // begin() opens the file, so a path that cannot be written shows up here.
    if (!painter.begin(&svg))
        return tr("it cannot be written");
    painter.setRenderHint(QPainter::Antialiasing);
    view.renderNetwork(&painter, QRectF(QPointF(0, 0), area.size()), area);
    painter.end();
    return QString();
}
} // namespace

QString askPath(QWidget* parent)
{
    QString filter;
    QString path = QFileDialog::getSaveFileName(
        parent, tr("Export"), QString(),
        tr("Reports as CSV (*.csv);;Map as PNG (*.png);;Map as SVG (*.svg)"), &filter);
    if (path.isEmpty())
        return path;
    // From "Map as PNG (*.png)" the part after the star is ".png)", and dropping the last
    // character leaves ".png".
    const QString suffix = filter.section(QLatin1String("*"), 1).chopped(1);
    // "map" becomes "map.png", but "map.svg" keeps its suffix even under the PNG filter, and
    // write() goes by the suffix.
    if (QFileInfo(path).suffix().isEmpty())
        path += suffix;
    return path;
}

QString write(const QString& path, const QString& sessionPath, NetworkView& view,
              const QString& title)
{
    // Lowered, so that "MAP.PNG" is taken as a PNG.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv")) {
        if (sessionPath.isEmpty())
            return cannotExport(path, tr("no session has been recorded yet"));
        QString problem;
        // Already a sentence naming the file at fault.
        SessionCsv::exportTo(sessionPath, path, problem, view.site());
        return problem;
    }
    // A margin of 20 on each side: bounds of 100 by 60 give an area of 140 by 100.
    const QRectF area = view.networkBounds().adjusted(-20, -20, 20, 20);
    QString reason;
    if (suffix == QLatin1String("png"))
        reason = writePng(path, view, area);
    else if (suffix == QLatin1String("svg"))
        reason = writeSvg(path, view, area, title);
    else
        reason = tr("only .csv, .png and .svg files are exported");
    return reason.isEmpty() ? reason : cannotExport(path, reason);
}

} // namespace Export
