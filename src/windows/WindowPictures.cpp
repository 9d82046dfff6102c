/*
 * Holds, for each window name, the pictures that its background and its buttons show, in a table
 * built once on first use. A row with an empty button name is the window's background, and a
 * nonzero down number gives the button a pressed picture as well. prefetchWindowPictures gathers a
 * window's distinct picture names, plus the icon for Form1, and passes them to assets::prefetch.
 * applyWindowPictures finds each button by object name, sets its pictures, skips with a warning
 * any that is missing, and gives Form1 the application icon.
 */
#include "WindowPictures.h"

#include <Pictures.h>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>
#include <toolkit/GraphicalButton.h>
#include <toolkit/Window.h>

namespace windows {

namespace {
// One place that shows a picture: a window's background (no button) or a button's face.
struct PicturePlace {
    QString window;
    QString button;      // empty for the window's background
    QString picture;
    QString downPicture; // empty when the button has no pressed picture
};

const QVector<PicturePlace>& picturePlaces()
{
    // A function-local static, so the table is built on the first call only.
    static const QVector<PicturePlace> places = [] {
        struct Row {
            const char* window;
            const char* button;
            int picture;
            // 0 stands for no pressed picture; a picture column is never 0 in these rows.
            int down;
        };
        static constexpr Row rows[] = {
            {"Form1", "", 1, 0},
            {"Form1", "C1", 1, 0},
            {"Form1", "C2", 2, 0},
            {"Form1", "C3", 3, 0},
            {"Form1", "C4", 4, 0},

            {"Form2", "", 1, 0},
            {"Form2", "C4", 2, 7},
            {"Form2", "C5", 8, 0},
            {"Form2", "C6", 3, 0},
            {"Form2", "C8", 10, 0},
            {"Form2", "C1", 1, 0},
            {"Form2", "C2", 5, 0},
            {"Form2", "C3", 6, 0},
            {"Form2", "C7", 9, 0},

            {"Form3", "", 3, 0},
            {"Form3", "C4", 2, 7},
            {"Form3", "C5", 8, 0},
            {"Form3", "C6", 3, 0},
            {"Form3", "C8", 10, 0},
            {"Form3", "Command1", 1, 0},
            {"Form3", "Command2", 11, 0},

            {"Test1", "", 12, 0},
            {"Test1", "cmdAdd", 13, 0},
            {"Test1", "cmdDelete", 8, 0},
            {"Test1", "cmdRefresh", 14, 0},
            {"Test1", "cmdUpdate", 12, 0},
            {"Test1", "cmdClose", 15, 0},
            {"Test1", "Command1", 16, 0},

            {"Test2", "", 14, 0},
            {"Test2", "cmdAdd", 1, 0},
            {"Test2", "cmdDelete", 3, 0},
            {"Test2", "cmdRefresh", 17, 0},
            {"Test2", "cmdUpdate", 12, 0},
            {"Test2", "cmdClose", 8, 0},
            {"Test2", "Command1", 12, 0},

            {"Test3", "", 11, 0},
            {"Test3", "cmdAdd", 12, 0},
            {"Test3", "cmdDelete", 18, 0},
            {"Test3", "cmdRefresh", 1, 0},
            {"Test3", "cmdUpdate", 14, 0},
            {"Test3", "cmdClose", 12, 0},
            {"Test3", "Command1", 1, 0},
        };
        // The number is padded to two digits: 7 gives "picture07", 12 gives "picture12", and 0
        // gives an empty name.
        auto name = [](int n) {
            return n == 0 ? QString() : QStringLiteral("picture%1").arg(n, 2, 10, QLatin1Char('0'));
        };
        QVector<PicturePlace> out;
        for (const Row& r : rows)
            out.append({QString::fromLatin1(r.window), QString::fromLatin1(r.button), name(r.picture), name(r.down)});
        return out;
    }();
    return places;
}
} // namespace

void prefetchWindowPictures(const QString& window)
{
    QStringList names;
    // Names are kept in the order first met, each only once; for Form2 the C4 row adds picture02
    // and picture07, and the later C1 row adds nothing new.
    for (const PicturePlace& place : picturePlaces())
        if (place.window == window)
            for (const QString& name : {place.picture, place.downPicture})
                if (!name.isEmpty() && !names.contains(name))
                    names << name;
    // Matches the icon that applyWindowPictures gives Form1 alone.
    if (window == QLatin1String("Form1"))
        names << QStringLiteral("icon");
    assets::prefetch(names);
}

void applyWindowPictures(toolkit::Window* window)
{
    const QString name = window->objectName();
    for (const PicturePlace& place : picturePlaces()) {
        if (place.window != name)
            continue;
        if (place.button.isEmpty()) {
            window->setBackgroundPicture(assets::picture(place.picture));
            continue;
        }
        // findChild also searches below direct children, matching on objectName.
        auto* button = window->findChild<toolkit::GraphicalButton*>(place.button);
        // A missing button costs only its own picture; the remaining rows are still applied.
        if (!button) {
            qWarning("%s has no button %s for its picture", qPrintable(name), qPrintable(place.button));
            continue;
        }
        button->setPicture(assets::picture(place.picture));
        // Without a pressed picture the button's own down picture is left as it was.
        if (!place.downPicture.isEmpty())
            button->setDownPicture(assets::picture(place.downPicture));
    }
    // Only the sign-in window bears the application icon; the others keep the toolkit's default.
    if (name == QLatin1String("Form1"))
        window->setWindowIcon(assets::applicationIcon());
}

} // namespace windows
