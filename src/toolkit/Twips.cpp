/*
 * Converts twips to pixels at the primary screen's logical DPI, and places widgets by twips.
 */
#include "Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace toolkit {

namespace {
double logicalDpi(bool horizontal)
{
    const QScreen* s = QGuiApplication::primaryScreen();
    // With no primary screen, 96 DPI is assumed.
    if (!s)
        return 96.0;
    return horizontal ? s->logicalDotsPerInchX() : s->logicalDotsPerInchY();
}

int convert(int twips, bool horizontal)
{
    // The result is rounded to the nearest pixel. At 96 DPI, 975 twips become 65 pixels and 7
    // twips round to 0.
    return static_cast<int>(std::lround(twips * logicalDpi(horizontal) / 1440.0));
}
} // namespace

int twipsToPixelsX(int twips) { return convert(twips, true); }
int twipsToPixelsY(int twips) { return convert(twips, false); }

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height));
}

void placeTwips(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(twipsRect(left, top, width, height));
}

} // namespace toolkit
