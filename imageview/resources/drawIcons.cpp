// Draws the image view's own cursor and marker icons. Not part of the build:
// the PNG files beside it are its output, kept in the repository.
//
//   g++ -fPIC drawIcons.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/drawIcons
//   QT_QPA_PLATFORM=offscreen /tmp/drawIcons .
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

// A pipette on a 40 x 40 canvas lying diagonally, its tip at (3.5, 36.5)
// (the cursor's hot spot), its rubber bulb at the upper right.
static QImage pipette()
{
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Work in a frame whose x axis runs from the tip along the pipette.
    p.translate(3.5, 36.5);
    p.rotate(-45.0);
    const qreal length = 46.0;

    QPainterPath glass;
    glass.moveTo(0.0, 0.0);
    glass.lineTo(8.0, -2.0);
    glass.lineTo(28.0, -2.0);
    glass.lineTo(28.0, 2.0);
    glass.lineTo(8.0, 2.0);
    glass.closeSubpath();

    QPainterPath collar;
    collar.addRect(QRectF(28.0, -4.0, 4.0, 8.0));

    QPainterPath bulb;
    bulb.addRoundedRect(QRectF(32.0, -3.5, length - 32.0, 7.0), 3.5, 3.5);

    const QPen outline(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(outline);
    p.setBrush(QColor(255, 255, 255));
    p.drawPath(glass);
    // Liquid in the front half of the glass.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 110, 220));
    p.drawRect(QRectF(5.0, -1.0, 12.0, 2.0));
    p.setPen(outline);
    p.setBrush(QColor(90, 90, 90));
    p.drawPath(collar);
    p.setBrush(QColor(200, 30, 30));
    p.drawPath(bulb);
    p.end();
    return image;
}

// The marker of a fixed measuring point: a ring with a cross, white inside a
// black outline so that it shows on light and dark images, 16 x 16.
static QImage fixedPointMarker()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(8.0, 8.0);
    for (int pass = 0; pass < 2; ++pass) {
        const QPen pen(pass == 0 ? Qt::black : Qt::white, pass == 0 ? 3.0 : 1.2,
                       Qt::SolidLine, Qt::FlatCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 5.0, 5.0);
        p.drawLine(QPointF(8.0, 0.5), QPointF(8.0, 5.0));
        p.drawLine(QPointF(8.0, 11.0), QPointF(8.0, 15.5));
        p.drawLine(QPointF(0.5, 8.0), QPointF(5.0, 8.0));
        p.drawLine(QPointF(11.0, 8.0), QPointF(15.5, 8.0));
    }
    p.end();
    return image;
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const bool ok = pipette().save(folder + QStringLiteral("/CursorPipette.png"))
                    && fixedPointMarker().save(folder + QStringLiteral("/FixedDensi.png"));
    return ok ? 0 : 1;
}
