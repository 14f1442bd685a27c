/*
 * Lets the core's bitmaps take text drawn with Qt: paintText wraps the bitmap's own pixel memory
 * in a QImage and paints into it directly. measureText reports the width the same default font
 * gives, so callers can lay text out before painting it.
 */
#include "qt_text_painter.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

void paintText(fringel::Bitmap& target, int x, int y, const std::string& text, fringel::Rgb color,
               std::optional<fringel::Rgb> background) {
    // This QImage constructor uses the bitmap's buffer without copying it, with 3-byte BGR pixels
    // and the bitmap's stride as the bytes per line, so painting changes `target` itself.
    QImage image(target.bits(), target.width(), target.height(),
                 static_cast<qsizetype>(target.stride()), QImage::Format_BGR888);
    QPainter painter(&image);
    const QString line = QString::fromStdString(text);
    if (background) {
        // The box spans the text's advance width and the font's full line height from (x, y),
        // matching where the top-aligned text lands.
        const QFontMetrics metrics = painter.fontMetrics();
        painter.fillRect(QRect(x, y, metrics.horizontalAdvance(line), metrics.height()),
                         QColor(background->r, background->g, background->b));
    }
    painter.setPen(QColor(color.r, color.g, color.b));
    // The 4096 by 256 rectangle only anchors the top-left corner; TextDontClip lets longer text
    // run past it.
    painter.drawText(QRect(x, y, 4096, 256), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, line);
}

int measureText(const std::string& text) {
    // The font a painter on an image starts with: the application's.
    return QFontMetrics(QGuiApplication::font()).horizontalAdvance(QString::fromStdString(text));
}
