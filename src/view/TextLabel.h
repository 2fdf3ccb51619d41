#pragma once

#include <QPointF>
#include <QRectF>
#include <QTextLayout>

class QPainter;

// One line of text centred in a box, laid out once and drawn as often as
// needed. Laying text out costs several times more than drawing it, and a
// node's labels change only when it reports.
class TextLabel
{
public:
    // Lays the text out as QPainter::drawText(box, Qt::AlignCenter, text)
    // does, unless it is already laid out so.
    void set(const QString& text, const QFont& font, const QRectF& box);
    void draw(QPainter* painter) const;

private:
    QTextLayout layout;
    QRectF placedIn;
    QPointF origin;
};
