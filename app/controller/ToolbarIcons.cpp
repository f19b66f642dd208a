/*
 * Supplies toolbar icons from the desktop theme, with drawn glyphs as the fallback. styleOf ties a
 * glyph to its theme name, colour and drawing function; GlyphIconEngine picks the colour for the
 * icon's mode, maps the grid onto the target rectangle and calls that function. The drawing
 * functions therefore work in grid units only and know nothing of size or mode.
 */
#include "app/controller/ToolbarIcons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace {
// Each glyph is drawn on a 24 × 24 grid and scaled to the size asked for.
constexpr qreal grid = 24.0;

// Closing the path makes a stroke join at the last corner as well, which drawStart relies on for
// its rounded triangle.
QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

void drawNewDownload(QPainter& p, const QColor& colour)
{
    p.fillPath(
        polygon({{10.4, 3}, {13.6, 3}, {13.6, 10}, {17.8, 10}, {12, 16.2}, {6.2, 10}, {10.4, 10}}),
        colour);
    // The tray is an open line of three sides, so it is stroked, while the arrow above it is
    // filled.
    QPainterPath tray;
    tray.moveTo(4.5, 15);
    tray.lineTo(4.5, 20);
    tray.lineTo(19.5, 20);
    tray.lineTo(19.5, 15);
    p.strokePath(tray, QPen(colour, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void drawStart(QPainter& p, const QColor& colour)
{
    const QPainterPath triangle = polygon({{7.5, 4.5}, {19.5, 12}, {7.5, 19.5}});
    p.fillPath(triangle, colour);
    // A pen of the same colour rounds the corners.
    p.strokePath(triangle, QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void drawPause(QPainter& p, const QColor& colour)
{
    QPainterPath bars;
    // The bars span 6 to 10.4 and 13.6 to 18, which leaves them symmetrical about the grid's
    // centre at 12.
    bars.addRoundedRect(QRectF(6, 4.5, 4.4, 15), 1.2, 1.2);
    bars.addRoundedRect(QRectF(13.6, 4.5, 4.4, 15), 1.2, 1.2);
    p.fillPath(bars, colour);
}

void drawStop(QPainter& p, const QColor& colour)
{
    QPainterPath square;
    square.addRoundedRect(QRectF(5.5, 5.5, 13, 13), 2.2, 2.2);
    p.fillPath(square, colour);
}

void drawEdit(QPainter& p, const QColor& colour)
{
    // A pencil lying from the lower left (its point) to the upper right (its eraser).
    p.save();
    // With the origin at the centre and the axes turned, the pencil can be described lying flat
    // along the x axis: its point at -10 ends up at about (4.9, 19.1), the lower left.
    p.translate(12, 12);
    p.rotate(-45);
    p.fillPath(polygon({{-5, -2.6}, {6, -2.6}, {6, 2.6}, {-5, 2.6}}), colour);
    p.fillPath(polygon({{7, -2.6}, {9.6, -2.6}, {9.6, 2.6}, {7, 2.6}}), colour.lighter(135));
    p.fillPath(polygon({{-5, -2.6}, {-10, 0}, {-5, 2.6}}), colour.lighter(160));
    // The dark tip covers the end of the lighter cone, so it has to be painted after it.
    p.fillPath(polygon({{-8.2, -0.95}, {-10, 0}, {-8.2, 0.95}}), colour.darker(140));
    p.restore();
}

void drawRemove(QPainter& p, const QColor& colour)
{
    QPainterPath can;
    can.addRoundedRect(QRectF(9.5, 3.5, 5, 3), 1, 1);
    can.addRoundedRect(QRectF(4.5, 5.8, 15, 2.4), 1, 1);
    can.addPath(polygon({{6.4, 9.4}, {17.6, 9.4}, {16.6, 20.5}, {7.4, 20.5}}));
    p.fillPath(can, colour);
    // Slots in the can's side, in the background's colour.
    p.save();
    // This mode takes away what is already painted instead of adding colour. Black serves only
    // through its full opacity, and on the transparent pixmap of GlyphIconEngine the slots become
    // clear again.
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    for (const qreal x : {9.6, 12.0, 14.4})
        p.fillRect(QRectF(x - 0.6, 11.5, 1.2, 7), Qt::black);
    p.restore();
}

struct GlyphStyle {
    const char* themeName;
    QColor colour;
    void (*draw)(QPainter&, const QColor&);
};

// In the order of ToolbarGlyph.
const GlyphStyle& styleOf(ToolbarGlyph glyph)
{
    // The enum value is the index, so a new glyph needs its row at the same position; without one
    // the lookup would run past the end.
    static const GlyphStyle styles[] = {
        {"list-add", QColor(0x2F, 0x7D, 0xE1), drawNewDownload},
        {"media-playback-start", QColor(0x2E, 0xA0, 0x4F), drawStart},
        {"media-playback-pause", QColor(0xD0, 0x8A, 0x2E), drawPause},
        {"media-playback-stop", QColor(0xC1, 0x27, 0x2D), drawStop},
        {"document-edit", QColor(0x4F, 0x63, 0x7A), drawEdit},
        {"edit-delete", QColor(0x6B, 0x6F, 0x76), drawRemove},
    };
    return styles[int(glyph)];
}

class GlyphIconEngine : public QIconEngine {
public:
    explicit GlyphIconEngine(ToolbarGlyph glyph)
        : m_glyph(glyph)
    {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        const GlyphStyle& style = styleOf(m_glyph);
        QColor colour = style.colour;
        if (mode == QIcon::Disabled) {
            // A disabled glyph becomes a grey of similar brightness, partly transparent: the blue
            // of NewDownload (47, 125, 225) gives grey 113.
            const int grey = qGray(colour.rgb());
            colour = QColor(grey, grey, grey, 110);
        }
        // The glyph stays square and centred: in a 40 × 24 rectangle the side is 24, the left
        // offset 8 and the scale 1.
        const qreal side = std::min(rect.width(), rect.height());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.x() + (rect.width() - side) / 2.0,
                           rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / grid, side / grid);
        style.draw(*painter, colour);
        painter->restore();
    }

    // The base class would paint on a pixmap that holds whatever the memory held.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // The copy needs only the glyph, since the engine keeps no other state; the caller owns it.
    QIconEngine* clone() const override { return new GlyphIconEngine(m_glyph); }

private:
    ToolbarGlyph m_glyph;
};
} // namespace

QIcon toolbarIcon(ToolbarGlyph glyph)
{
    // The fallback is used only when the theme lacks the name. The icon takes ownership of the
    // engine.
    return QIcon::fromTheme(QString::fromLatin1(styleOf(glyph).themeName),
                            QIcon(new GlyphIconEngine(glyph)));
}
