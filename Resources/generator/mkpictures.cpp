// Draws the pictures of the framework's panels: the about picture, the
// splash picture and the panels' background. Usage: mkpictures <Resources>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// Three translucent discs in the primaries of additive mixing.
void drawDiscs(QPainter &painter, const QPointF &centre, double radius)
{
    // Alpha 170 of 255 keeps each disc translucent, so where discs overlap their colours mix
    // rather than one covering the other.
    const QColor colours[3] = {QColor(230, 60, 60, 170), QColor(60, 190, 80, 170),
                               QColor(60, 90, 230, 170)};
    // Offsets are in units of the radius: one disc above the centre, two below left and right;
    // with centre (64, 66) and radius 44 the top disc sits at (64, 46.2), each disc 27.28 across
    // its radius.
    const QPointF offsets[3] = {QPointF(0, -0.45), QPointF(-0.42, 0.28), QPointF(0.42, 0.28)};
    painter.setPen(Qt::NoPen);
    // Plus sums source and destination channels, so overlapping discs brighten where they meet
    // instead of hiding each other.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(colours[i]);
        painter.drawEllipse(centre + offsets[i] * radius, radius * 0.62, radius * 0.62);
    }
    // Puts the painter back to normal source-over blending for anything drawn after the discs.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// A dark rounded card with the three discs; the corners stay transparent.
QImage card(const QSize &size, const QRectF &body, double cornerRadius,
            const QColor &top, const QColor &bottom, const QPointF &discs, double discRadius)
{
    // Premultiplied ARGB keeps an alpha channel, and the transparent fill leaves everything
    // outside the rounded body see-through.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The gradient runs diagonally over the body, from the top colour at its top-left corner to
    // the bottom colour at its bottom-right corner.
    QLinearGradient gradient(body.topLeft(), body.bottomRight());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(body, cornerRadius, cornerRadius);
    drawDiscs(painter, discs, discRadius);
    return image;
}

// A 4-pixel transparent margin surrounds the 120-pixel card; the discs sit slightly below the
// middle.
QImage aboutPicture()
{
    return card(QSize(128, 128), QRectF(4, 4, 120, 120), 22, QColor(48, 52, 64),
                QColor(20, 22, 28), QPointF(64, 66), 44);
}

// Here the card fills the whole image, and the discs take its left part, leaving room on the right
// for the band.
QImage splashPicture()
{
    QImage image = card(QSize(480, 300), QRectF(0, 0, 480, 300), 28, QColor(44, 48, 60),
                        QColor(16, 18, 24), QPointF(150, 150), 90);
    // A spectrum band beside the discs.
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    // x runs 0..199, so hue goes from 0 at x 260 to 0.8 at x 459 and stops short of wrapping back
    // to red; each rectangle is 1.2 wide, so neighbours overlap slightly.
    for (int x = 0; x < 200; ++x) {
        painter.setBrush(QColor::fromHsvF(0.8 * x / 199.0, 0.85, 0.95));
        painter.drawRect(QRectF(260 + x, 190, 1.2, 14));
    }
    return image;
}

QImage backgroundPicture()
{
    // RGB32 has no alpha; the fill below covers every pixel, so no uninitialised image data stays
    // visible.
    QImage image(400, 300, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, 300);
    gradient.setColorAt(0, QColor(236, 236, 238));
    gradient.setColorAt(1, QColor(212, 213, 218));
    painter.fillRect(image.rect(), gradient);
    return image;
}

bool save(const QImage &image, const QString &path)
{
    // Creates missing parent folders first; a failure of either step gives the same message and
    // false, and a failed mkpath means no save is tried.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !image.save(path, "PNG")) {
        std::fprintf(stderr, "mkpictures: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Exit code 2 means a usage error, 1 a failed write, 0 success.
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkpictures <Resources folder>\n");
        return 2;
    }
    const QString resources = QString::fromLocal8Bit(argv[1]);
    // The && chain stops at the first failed save, so the pictures after it are not written; the
    // background goes into a subfolder that save creates.
    const bool ok = save(aboutPicture(), resources + QStringLiteral("/about.png"))
                    && save(splashPicture(), resources + QStringLiteral("/splash.png"))
                    && save(backgroundPicture(),
                            resources + QStringLiteral("/libkVRFramework/background.png"));
    return ok ? 0 : 1;
}
