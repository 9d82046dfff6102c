// Looks at the screen on which the program shows Form1 and checks what a user would see:
// the background is picture01's own pixels from the client area's top-left corner, "退出"
// shows picture02 on its face, and the welcome title is drawn in a CJK font, not as boxes.
//
// usage: quenlo-screen-check [SCREENSHOT.png]   (run on the program's display; saves the shot)

#include <Pictures.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QRawFont>
#include <QScreen>
#include <QSet>
#include <QTextStream>
#include <QThread>
#include <toolkit/Controls.h>
#include <toolkit/Twips.h>
#include <climits>
#include <optional>

namespace {

QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

QImage rgb(const QPixmap& p) { return p.toImage().convertToFormat(QImage::Format_RGB32); }

// Where the top-left 12 x 12 pixels of the picture stand on the screen.
std::optional<QPoint> findPicture(const QImage& shot, const QImage& pic)
{
    const QRgb corner = pic.pixel(0, 0);
    for (int y = 0; y + 12 <= shot.height(); ++y)
        for (int x = 0; x + 12 <= shot.width(); ++x) {
            if (shot.pixel(x, y) != corner)
                continue;
            bool all = true;
            for (int dy = 0; dy < 12 && all; ++dy)
                for (int dx = 0; dx < 12 && all; ++dx)
                    all = shot.pixel(x + dx, y + dy) == pic.pixel(dx, dy);
            if (all)
                return QPoint(x, y);
        }
    return std::nullopt;
}

// The share of pixels of the rectangle (in picture coordinates) that the screen shows at origin + offset.
double sameShare(const QImage& shot, QPoint origin, const QImage& pic, QRect area)
{
    int same = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            same += shot.pixel(origin + QPoint(x, y)) == pic.pixel(x, y);
    return double(same) / (area.width() * area.height());
}

double luminance(QRgb c) { return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c); }

using Mask = QVector<QPoint>;

// The ink pixels of a mask, moved so that their bounding box starts at 0, 0.
Mask normalized(Mask m)
{
    int left = INT_MAX, top = INT_MAX;
    for (QPoint p : m) {
        left = qMin(left, p.x());
        top = qMin(top, p.y());
    }
    for (QPoint& p : m)
        p -= QPoint(left, top);
    return m;
}

// How well two masks of ink overlap (Dice), at the best shift of up to two pixels.
double overlap(const Mask& a, const Mask& b)
{
    if (a.isEmpty() || b.isEmpty())
        return 0;
    QSet<quint64> inA;
    for (QPoint p : a)
        inA.insert((quint64(quint32(p.x())) << 32) | quint32(p.y()));
    double best = 0;
    for (int sy = -2; sy <= 2; ++sy)
        for (int sx = -2; sx <= 2; ++sx) {
            int both = 0;
            for (QPoint p : b)
                both += inA.contains((quint64(quint32(p.x() + sx)) << 32) | quint32(p.y() + sy));
            best = qMax(best, 2.0 * both / (a.size() + b.size()));
        }
    return best;
}

bool check(bool ok, const QString& what)
{
    out() << (ok ? "ok    " : "FAIL  ") << what << "\n";
    out().flush();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    toolkit::installFonts();
    const QString shotPath = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();

    const QImage picture01 = rgb(assets::picture(QStringLiteral("picture01")));
    const QImage picture02 = rgb(assets::picture(QStringLiteral("picture02")));

    // Wait for Form1, then give it a moment to finish painting.
    QImage shot;
    std::optional<QPoint> origin;
    QElapsedTimer waited;
    waited.start();
    while (!origin && waited.elapsed() < 30000) {
        QThread::msleep(300);
        shot = rgb(QGuiApplication::primaryScreen()->grabWindow(0));
        origin = findPicture(shot, picture01);
    }
    if (origin) {
        QThread::msleep(700);
        shot = rgb(QGuiApplication::primaryScreen()->grabWindow(0));
        origin = findPicture(shot, picture01);
    }
    if (!shotPath.isEmpty())
        shot.save(shotPath);
    if (!check(origin.has_value(), QStringLiteral("Form1's background found on the screen")))
        return 1;
    out() << "      client area at " << origin->x() << "," << origin->y() << "\n";

    bool ok = true;

    // The background: untouched left of the controls, and most of the client area.
    const QRect client(QPoint(0, 0), toolkit::twipsRect(0, 0, 5430, 5265).size());
    const double strip = sameShare(shot, *origin, picture01, QRect(0, 0, 20, client.height()));
    const double whole = sameShare(shot, *origin, picture01, client);
    ok &= check(strip == 1.0 && whole > 0.75,
                QStringLiteral("background shows picture01's own pixels (left strip %1%, client area %2%)")
                    .arg(strip * 100, 0, 'f', 1)
                    .arg(whole * 100, 0, 'f', 1));

    // "退出": its face starts inside the bevel, a pixel or a few from the button's corner.
    const QRect c2 = toolkit::twipsRect(960, 2160, 975, 375);
    double face = 0;
    for (int inset = 0; inset <= 4; ++inset) {
        const QRect top(0, 0, c2.width() - 2 * inset, 4);
        face = qMax(face, sameShare(shot, *origin + c2.topLeft() + QPoint(inset, inset), picture02, top));
    }
    ok &= check(face > 0.95, QStringLiteral("\"退出\" shows picture02 on its face (%1%)").arg(face * 100, 0, 'f', 1));

    // The welcome title: its ink on the screen against the same text set in the title's font.
    const QString title = QStringLiteral("欢迎登陆学生Quenlo");
    const QFont font = toolkit::namedFont(QStringLiteral("隶书"), 18, true, true);
    const QRawFont raw = QRawFont::fromFont(font);
    bool glyphs = true;
    for (QChar ch : title)
        glyphs &= raw.supportsCharacter(ch);
    ok &= check(glyphs, QStringLiteral("the title's font (%1) has every glyph of the title").arg(raw.familyName()));

    toolkit::Label reference(QStringLiteral("Label3(1)"), QString(), nullptr);
    reference.setFont(font);
    reference.setCaption(title);
    QImage set(reference.size(), QImage::Format_ARGB32);
    set.fill(Qt::transparent);
    reference.render(&set, QPoint(), QRegion(), QWidget::DrawChildren);
    Mask expected, seen;
    for (int y = 0; y < set.height(); ++y)
        for (int x = 0; x < set.width(); ++x)
            if (qAlpha(set.pixel(x, y)) >= 128)
                expected.append(QPoint(x, y));
    const QRect band(toolkit::twipsRect(360, 0, 0, 0).topLeft(), QSize(client.width() - 24, 60));
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right() && x < client.width(); ++x)
            if (luminance(shot.pixel(*origin + QPoint(x, y))) < 0.5 * luminance(picture01.pixel(x, y)))
                seen.append(QPoint(x, y));
    const double dice = overlap(normalized(expected), normalized(seen));
    ok &= check(dice > 0.8, QStringLiteral("the title is drawn in its CJK font (ink overlap %1%, %2 of %3 pixels)")
                                .arg(dice * 100, 0, 'f', 1)
                                .arg(seen.size())
                                .arg(expected.size()));
    return ok ? 0 : 1;
}
