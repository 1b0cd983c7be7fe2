// qph-picture-maker OUTDIR LIBRARY DESIGNATION...
// Draws the pictures a project for the control needs, for the screen widths 800, 1024 and 1280:
// OUTDIR/Standard/OK_<w>.gif, OUTDIR/Standard/LIBRARY/LIBRARY_Repeat_<w>.gif and _Service_<w>.gif,
// and OUTDIR/Standard/MachineSymbol_<designation>_<w>.gif for each designation.
#include "gif_writer.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Flat colours only and no smoothing, so that every picture keeps a small exact palette.
const QColor kWhite(255, 255, 255), kBlack(0, 0, 0), kGreen(0, 140, 60), kOrange(230, 120, 0), kBlue(20, 80, 170),
    kSteel(90, 100, 110), kLight(200, 210, 220);

// Vertical scale against the 1280 layout. It differs from width / 1280: at 800 it is about 0.586,
// against 0.625 across.
double heightFactor(int width)
{
    return width == 800 ? 600.0 / 1024 : width == 1024 ? 768.0 / 1024 : 1.0;
}

using Painting = std::function<void(QPainter &, const QRectF &)>;

// Paints on a white image of the given size and writes it to path, creating the directories first.
// A failure is printed with its path and returned as false, so the caller can carry on with the
// other pictures.
bool draw(const QString &path, QSize size, const Painting &paint)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(kWhite);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    // The painter has to finish before writeGif reads the image.
    painter.end();
    // The result is not checked here: if the directory is absent, opening the file fails and
    // writeGif reports it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    if (!writeGif(image, path, &error)) {
        std::fprintf(stderr, "qph-picture-maker: %s: %s\n", qPrintable(path), qPrintable(error));
        return false;
    }
    return true;
}

// The size is cut to whole pixels and held at 6 or more, since Qt rejects a pixel size of zero.
// Smoothing is off here too, as blended edge shades would add palette entries.
QFont boldFont(double pixels)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(std::max(6, static_cast<int>(pixels)));
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// Leaves a one pixel white margin and rounds the corners by an eighth of the side, 9 pixels at 72.
// It changes the painter's pen and brush, so callers set their own afterwards.
void roundedPlate(QPainter &p, const QRectF &r, const QColor &colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), r.width() / 8, r.height() / 8);
}

// Points are fractions of the width alone, which relies on the square size main passes; the same
// holds for the other two key pictures.
void okPicture(QPainter &p, const QRectF &r)
{
    roundedPlate(p, r, kGreen);
    const double s = r.width();
    p.setPen(QPen(kWhite, s / 9, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPolyline(QPolygonF({QPointF(s * 0.22, s * 0.52), QPointF(s * 0.42, s * 0.72), QPointF(s * 0.78, s * 0.28)}));
}

void repeatPicture(QPainter &p, const QRectF &r)
{
    roundedPlate(p, r, kOrange);
    const double s = r.width();
    const QRectF ring(s * 0.24, s * 0.24, s * 0.52, s * 0.52);
    p.setPen(QPen(kWhite, s / 10, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The arc starts
    // at the top and runs 280 degrees to 370, that is 10, leaving a gap at the upper right into
    // which the arrow head points.
    p.drawArc(ring, 90 * 16, 280 * 16);
    // The arrow head at the open end of the ring.
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawPolygon(QPolygonF({QPointF(s * 0.50, s * 0.10), QPointF(s * 0.68, s * 0.24), QPointF(s * 0.50, s * 0.38)}));
}

void servicePicture(QPainter &p, const QRectF &r)
{
    roundedPlate(p, r, kBlue);
    const double s = r.width();
    // A spanner: a handle from bottom left to the ring at the top right.
    p.setPen(QPen(kWhite, s / 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.25, s * 0.75), QPointF(s * 0.58, s * 0.42));
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawEllipse(QPointF(s * 0.64, s * 0.36), s * 0.18, s * 0.18);
    // Painting in the plate's own colour cuts the jaw out of the white disc, so this must match
    // the colour given to roundedPlate and come after the disc.
    p.setBrush(kBlue);
    p.drawRect(QRectF(s * 0.66, s * 0.14, s * 0.2, s * 0.16));
}

// Returns a painting that holds its own copy of the designation, so it fits the signature draw
// expects. Positions scale with width and height separately because this picture is not square.
Painting machinePicture(const QString &designation)
{
    return [designation](QPainter &p, const QRectF &r) {
        const double w = r.width(), h = r.height();
        p.setPen(Qt::NoPen);
        p.setBrush(kLight);
        p.drawRect(QRectF(w * 0.05, h * 0.15, w * 0.9, h * 0.55)); // housing
        p.setBrush(kSteel);
        p.drawRect(QRectF(w * 0.05, h * 0.70, w * 0.9, h * 0.08)); // conveyor
        // The rollers take both radii from the height, so they stay round whatever the
        // proportions.
        for (double x : {0.15, 0.38, 0.62, 0.85})
            p.drawEllipse(QPointF(w * x, h * 0.86), h * 0.07, h * 0.07);
        p.setPen(kBlack);
        // The text size follows the height only: 80 pixels give 27, 46 give 15. A long designation
        // is not shrunk to the housing.
        p.setFont(boldFont(h * 0.34));
        p.drawText(QRectF(w * 0.05, h * 0.15, w * 0.9, h * 0.55), Qt::AlignCenter, designation);
    };
}

} // namespace

int main(int argc, char **argv)
{
    // Qt reads this when the application object is built, so it has to be set before that. The
    // default lets the tool run without a display, and a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Designations may be absent; then only the key pictures are drawn. Exit code 2 means wrong
    // usage, 1 that at least one picture failed.
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: qph-picture-maker OUTDIR LIBRARY DESIGNATION...\n");
        return 2;
    }
    const QString out = args[1] + QStringLiteral("/Standard/");
    const QString library = args[2];
    bool ok = true;
    for (int width : {800, 1024, 1280}) {
        const double fx = width / 1280.0, fy = heightFactor(width);
        // The smaller factor keeps the picture square and inside its box in both directions: at
        // 800 it is 72 * 0.586, rounded down to 42, at 1024 it is 54.
        const QString w = QString::number(width);
        // Keys and the service box are 90 pixels square at 1280; a picture fills most of one.
        const int side = static_cast<int>(std::floor(72 * std::min(fx, fy)));
        const QSize square(side, side);
        // The &= does not short-circuit, so one failure leaves the remaining pictures to be drawn
        // and still reaches the exit code.
        ok &= draw(out + QStringLiteral("OK_%1.gif").arg(w), square, okPicture);
        // Passing both values in one arg call replaces them in a single pass, so a percent sign in
        // the library name is not expanded again.
        ok &= draw(out + QStringLiteral("%1/%1_Repeat_%2.gif").arg(library, w), square, repeatPicture);
        ok &= draw(out + QStringLiteral("%1/%1_Service_%2.gif").arg(library, w), square, servicePicture);
        // The machine box is 139 x 90 pixels at 1280.
        const QSize symbol(static_cast<int>(std::floor(125 * fx)), static_cast<int>(std::floor(80 * fy)));
        // Designations start at the fourth argument, and each one is drawn once per width.
        for (int i = 3; i < args.size(); ++i)
            ok &= draw(out + QStringLiteral("MachineSymbol_%1_%2.gif").arg(args[i], w), symbol, machinePicture(args[i]));
    }
    return ok ? 0 : 1;
}
