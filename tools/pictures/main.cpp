// Writes the window pictures (picture01.jpg .. picture17.jpg, picture18.bmp) and the
// application icon (quenlo.ico, and quenlo.png for the desktop's icon theme).
// Each picture is a soft pattern in a hue of its own with its number drawn faintly
// across it, so the places that share a picture visibly show the same one.
//
// usage: quenlo-pictures OUTPUT_FOLDER

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <QtEndian>
#include <cmath>

namespace {

struct Picture {
    int number;
    int width;
    int height;
};

constexpr Picture kPictures[] = {
    {1, 1024, 768},  {2, 1440, 900},  {3, 1024, 768},  {4, 1024, 768},  {5, 1024, 768},
    {6, 1280, 1024}, {7, 1440, 900},  {8, 1440, 900},  {9, 1024, 768},  {10, 1280, 1024},
    {11, 1024, 768}, {12, 1024, 768}, {13, 1280, 800}, {14, 1280, 1024}, {15, 1024, 768},
    {16, 1920, 1200}, {17, 1280, 1024}, {18, 1280, 768},
};

constexpr double kPi = 3.14159265358979323846;

// 0..1: the pattern of picture n at (x, y), one of five kinds; n and n + 5 differ in kind.
double pattern(int n, int x, int y)
{
    switch ((n + n / 5) % 5) {
    case 0:
        return 0.5 + 0.5 * std::sin(2 * kPi * (x / 97.0 + y / 151.0));
    case 1: {
        const double r = std::hypot(x - 180.0, y - 140.0);
        return 0.5 + 0.5 * std::cos(r / 19.0);
    }
    case 2:
        return 0.5 + 0.5 * std::sin(x / 23.0) * std::sin(y / 23.0);
    case 3:
        return 0.5 + 0.5 * std::sin((x - y) / 13.0);
    default:
        return 0.5 + 0.25 * (std::sin(x / 17.0) + std::sin(y / 29.0));
    }
}

QImage background(const Picture& p)
{
    QImage img(p.width, p.height, QImage::Format_RGB32);
    // Eighteen hues 20 degrees apart, stepped by 100 degrees from one number to the next.
    const double hue = (p.number * 5 % 18) * 20.0;
    for (int y = 0; y < p.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < p.width; ++x) {
            const double g = 0.5 * (double(x) / p.width + double(y) / p.height);
            const double v = 0.6 * g + 0.4 * pattern(p.number, x, y);
            const double h = std::fmod(hue + 24.0 * g + 360.0, 360.0) / 360.0;
            line[x] = QColor::fromHsvF(h, 0.25 + 0.35 * v, 0.98 - 0.22 * v).rgb();
        }
    }
    return img;
}

// One digit of seven segments in a 40 x 72 box at the painter's origin.
void drawDigit(QPainter& painter, int digit)
{
    static const char* kSegments[] = {"abcdef", "bc", "abged", "abgcd", "fgbc", "afgcd", "afgedc", "abc", "abcdefg", "abcdfg"};
    const int w = 40, h = 72, t = 8;
    auto seg = [&](char s) -> QRectF {
        switch (s) {
        case 'a': return {t / 2.0, 0, w - t, t};
        case 'b': return {w - t, t / 2.0, t, h / 2.0 - t / 2.0};
        case 'c': return {w - t, h / 2.0, t, h / 2.0 - t / 2.0};
        case 'd': return {t / 2.0, h - t, w - t, t};
        case 'e': return {0, h / 2.0, t, h / 2.0 - t / 2.0};
        case 'f': return {0, t / 2.0, t, h / 2.0 - t / 2.0};
        default: return {t / 2.0, h / 2.0 - t / 2.0, w - t, t};
        }
    };
    QPainterPath path;
    for (const char* s = kSegments[digit]; *s; ++s)
        path.addRoundedRect(seg(*s), t / 2.0, t / 2.0);
    painter.drawPath(path.simplified());
}

void drawNumber(QImage& img, int number)
{
    QPainter painter(&img);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 90));
    for (int top = 150; top < img.height(); top += 300) {
        for (int left = 170; left < img.width(); left += 340) {
            painter.save();
            painter.translate(left, top);
            drawDigit(painter, number / 10);
            painter.translate(52, 0);
            drawDigit(painter, number % 10);
            painter.restore();
        }
    }
}

// The icon: a mark sheet with a tick, on a round badge; the corners are transparent.
QImage iconImage()
{
    QImage img(48, 48, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(36, 92, 168));
    p.drawEllipse(QRect(1, 1, 46, 46));
    p.setBrush(QColor(250, 248, 236));
    p.drawRect(QRect(14, 9, 20, 28));
    p.setBrush(QColor(150, 160, 180));
    for (int y = 14; y <= 26; y += 4)
        p.drawRect(QRect(17, y, 14, 2));
    p.setPen(QPen(QColor(214, 40, 40), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygon({QPoint(20, 31), QPoint(25, 36), QPoint(36, 22)}));
    p.end();
    return img;
}

void put16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// An .ico of one 48 x 48 image of 256 colours with its AND mask (1 = transparent).
QByteArray icoBytes(const QImage& argb)
{
    const int n = 48;
    // The opaque part (ARGB32 is not premultiplied), brought down to at most 256 colours.
    QImage opaque(n, n, QImage::Format_RGB32);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const QRgb c = argb.pixel(x, y);
            opaque.setPixel(x, y, qAlpha(c) >= 128 ? (c | 0xff000000) : qRgb(0, 0, 0));
        }
    const QImage indexed = opaque.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    QList<QRgb> table = indexed.colorTable();
    table.resize(256, qRgb(0, 0, 0));

    const int xorStride = n;                 // 48 bytes a row: already a multiple of 4
    const int andStride = ((n + 31) / 32) * 4; // 8 bytes a row
    QByteArray image;
    put32(image, 40);
    put32(image, n);
    put32(image, 2 * n); // colour rows and mask rows together
    put16(image, 1);
    put16(image, 8);
    put32(image, 0); // BI_RGB
    put32(image, (xorStride + andStride) * n);
    put32(image, 0);
    put32(image, 0);
    put32(image, 256);
    put32(image, 0);
    for (QRgb c : table) {
        image.append(char(qBlue(c)));
        image.append(char(qGreen(c)));
        image.append(char(qRed(c)));
        image.append(char(0));
    }
    for (int y = n - 1; y >= 0; --y)
        image.append(reinterpret_cast<const char*>(indexed.constScanLine(y)), n);
    for (int y = n - 1; y >= 0; --y) {
        QByteArray row(andStride, 0);
        for (int x = 0; x < n; ++x)
            if (qAlpha(argb.pixel(x, y)) < 128)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        image.append(row);
    }

    QByteArray out;
    put16(out, 0);
    put16(out, 1); // icon
    put16(out, 1); // one image
    out.append(char(n));
    out.append(char(n));
    out.append(char(0)); // 256 colours
    out.append(char(0));
    put16(out, 1);
    put16(out, 8);
    put32(out, image.size());
    put32(out, 6 + 16);
    out.append(image);
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: quenlo-pictures OUTPUT_FOLDER\n";
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral(".")))
        return 1;

    for (const Picture& p : kPictures) {
        QImage img = background(p);
        drawNumber(img, p.number);
        const QString base = QStringLiteral("picture%1").arg(p.number, 2, 10, QLatin1Char('0'));
        const bool bitmap = p.number == 18;
        QImageWriter writer(dir.filePath(base + (bitmap ? QStringLiteral(".bmp") : QStringLiteral(".jpg"))),
                            bitmap ? "bmp" : "jpeg");
        if (!bitmap) {
            writer.setQuality(80);
            writer.setProgressiveScanWrite(false);
        }
        if (!writer.write(img)) {
            err << base << ": " << writer.errorString() << "\n";
            return 1;
        }
    }

    const QByteArray ico = icoBytes(iconImage());
    if (!writeFile(dir.filePath(QStringLiteral("quenlo.ico")), ico))
        return 1;
    // The icon theme takes PNG: the same pixels, read back from the .ico.
    QImage fromIco = QImage::fromData(ico, "ico");
    if (fromIco.isNull() || !fromIco.save(dir.filePath(QStringLiteral("quenlo.png")), "png"))
        return 1;
    return 0;
}
