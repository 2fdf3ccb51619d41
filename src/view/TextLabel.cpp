/*
 * Does the costly layout in set and keeps the line with its origin, so that draw only paints them.
 */
#include "view/TextLabel.h"

#include <QPainter>

namespace {
// Wide enough never to break a line.
constexpr qreal unlimitedWidth = 0x01000000;
} // namespace

void TextLabel::set(const QString& text, const QFont& font, const QRectF& box)
{
    // A new label has no line yet, so it is laid out even when the text and box equal the
    // defaults.
    if (layout.lineCount() == 1 && layout.text() == text && layout.font() == font &&
        placedIn == box)
        return;
    placedIn = box;
    layout.clearLayout();
    layout.setText(text);
    layout.setFont(font);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(unlimitedWidth);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    // A text 40 wide in a box at x 10, 100 wide, starts at 10 + 30 = 40.
    origin = QPointF(box.x() + (box.width() - line.horizontalAdvance()) / 2,
                     box.y() + (box.height() - line.height()) / 2);
}

void TextLabel::draw(QPainter* painter) const
{
    if (layout.lineCount() == 1)
        layout.lineAt(0).draw(painter, origin);
}
