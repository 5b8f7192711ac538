// Draws the two logo images and the Windows icon into the assets folder named on the command
// line, and the Linux desktop icons into the icons folder.
#include <cstdio>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <QTransform>

namespace {

constexpr double UNIT = 100.0;  // the artwork is laid out on a 100 × 100 grid

void draw_tile(QPainter& p)
{
    QPainterPath tile;
    tile.addRoundedRect(QRectF(2, 2, 96, 96), 22, 22);

    QLinearGradient fill(0, 0, 0, UNIT);
    fill.setColorAt(0.0, QColor("#1d1430"));
    fill.setColorAt(1.0, QColor("#0c0913"));
    p.fillPath(tile, fill);

    QRadialGradient glow(QPointF(58, 48), 44);
    glow.setColorAt(0.0, QColor(145, 75, 255, 95));
    glow.setColorAt(1.0, QColor(145, 75, 255, 0));
    p.fillPath(tile, glow);

    QLinearGradient rim(0, 0, UNIT, UNIT);
    rim.setColorAt(0.0, QColor("#b57bff"));
    rim.setColorAt(1.0, QColor("#4b2874"));
    p.setPen(QPen(QBrush(rim), 2.2));
    p.drawPath(tile);
}

// Faint bars of a waveform behind the note.
void draw_wave(QPainter& p)
{
    const double heights[] = {10, 18, 28, 16, 34, 22, 12, 26, 38, 20, 14, 24, 10};
    const int count = sizeof heights / sizeof heights[0];
    const double step = 6.4;
    const double left = 50 - step * (count - 1) / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(145, 75, 255, 70));
    for (int i = 0; i < count; ++i) {
        const double h = heights[i];
        p.drawRoundedRect(QRectF(left + i * step - 1.8, 52 - h / 2, 3.6, h), 1.8, 1.8);
    }
}

QPainterPath note_head(QPointF centre)
{
    QPainterPath head;
    head.addEllipse(QPointF(0, 0), 10.5, 7.5);
    QTransform turn;
    turn.translate(centre.x(), centre.y());
    turn.rotate(-22);
    return turn.map(head);
}

// Two beamed eighth notes.
void draw_note(QPainter& p)
{
    QPainterPath note;
    note.addPath(note_head(QPointF(34, 71)));
    note.addPath(note_head(QPointF(66, 64)));
    note.addRect(QRectF(40.5, 30, 5, 40));
    note.addRect(QRectF(72.5, 23, 5, 40));
    QPolygonF beam;
    beam << QPointF(40.5, 29) << QPointF(77.5, 20) << QPointF(77.5, 32) << QPointF(40.5, 41);
    note.addPolygon(beam);
    note.closeSubpath();
    note.setFillRule(Qt::WindingFill);

    QLinearGradient fill(30, 20, 70, 80);
    fill.setColorAt(0.0, QColor("#d4b0ff"));
    fill.setColorAt(0.45, QColor("#914bff"));
    fill.setColorAt(1.0, QColor("#8b3dff"));
    p.setPen(Qt::NoPen);
    p.fillPath(note.simplified(), fill);
}

QImage draw_logo(int size, bool with_wave)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / UNIT, size / UNIT);
    draw_tile(p);
    if (with_wave)
        draw_wave(p);
    draw_note(p);
    return image;
}

bool save(const QImage& image, const QString& path)
{
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

// The brand image at the size the window shows it at a scale of 100 %, made from the saved
// large one exactly as the window scales it, so the window need not decode the large one.
bool save_shown_brand(const QString& large, const QString& path)
{
    const QImage source = QImage(large).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return save(source.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation), path);
}

// A Windows icon with one PNG-compressed image per size (read by Windows Vista and later,
// windres and rc alike). Sizes up to 48 px leave out the waveform, as the small logo does.
bool save_icon(const QString& path)
{
    const int sizes[] = {16, 24, 32, 48, 64, 256};
    std::vector<QByteArray> images;
    for (int size : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        draw_logo(size, size > 48).save(&buffer, "PNG");
        images.push_back(png);
    }

    QByteArray icon;
    QDataStream out(&icon, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(images.size());  // reserved, type icon, count
    quint32 offset = 6 + 16 * quint32(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const quint8 side = sizes[i] >= 256 ? 0 : quint8(sizes[i]);  // 0 means 256
        out << side << side << quint8(0) << quint8(0)  // width, height, palette, reserved
            << quint16(1) << quint16(32)               // planes, bits per pixel
            << quint32(images[i].size()) << offset;
        offset += quint32(images[i].size());
    }
    for (const QByteArray& png : images)
        out.writeRawData(png.constData(), int(png.size()));

    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(icon) == icon.size())
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

// One PNG per size of the desktop's icon theme, the same artwork and rule as the Windows icon.
bool save_theme_icons(const QString& folder)
{
    for (int size : {16, 32, 48, 64, 128, 256, 512}) {
        if (!save(draw_logo(size, size > 48), folder + QString("/morvesk-%1.png").arg(size)))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ASSETS_FOLDER ICONS_FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // The small icon leaves out the waveform, which would only blur at 44 px.
    const bool ok = save(draw_logo(256, true), folder + "/morvesk-logo.png") &&
                    save_shown_brand(folder + "/morvesk-logo.png", folder + "/morvesk-logo-48.png") &&
                    save(draw_logo(44, false), folder + "/morvesk-logo-ui.png") &&
                    save_icon(folder + "/morvesk.ico") &&
                    save_theme_icons(QString::fromLocal8Bit(argv[2]));
    return ok ? 0 : 1;
}
