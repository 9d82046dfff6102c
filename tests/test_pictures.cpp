/*
 * Checks the application's embedded pictures and where the windows show them. Raw encoded bytes
 * are parsed against the JPEG, BMP and ICO header layouts, and those results are compared with the
 * decoded pixmaps. The fixture registers six windows over a fresh database and opens them through
 * toolkit::show. The table of places then drives checks that each button and background holds the
 * expected shared pixmap, found by cache key. The decode cache is process-wide, so a test that
 * expects an empty cache skips itself when earlier tests have filled it.
 */
#include <Pictures.h>
#include <QApplication>
#include <QImage>
#include <QSet>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <data/Database.h>
#include <gtest/gtest.h>
#include <support/Harness.h>
#include <toolkit/GraphicalButton.h>
#include <toolkit/Window.h>
#include <toolkit/Windows.h>
#include <windows/Form1.h>
#include <windows/Form2.h>
#include <windows/Form3.h>
#include <windows/TableEditor.h>

using toolkit::GraphicalButton;
using toolkit::Window;

namespace {

// Every place of every window with the image it shows; an empty button is the background.
struct Place {
    const char* window;
    const char* button;
    int picture;
    // Picture number shown while the button is held down; 0 means the button has no pressed
    // picture.
    int down = 0;
};
// Six backgrounds and 36 buttons, 42 entries in all; the counts in the places test depend on this.
const Place kPlaces[] = {
    {"Form1", "", 1},        {"Form1", "C1", 1},          {"Form1", "C2", 2},           {"Form1", "C3", 3},
    {"Form1", "C4", 4},

    {"Form2", "", 1},        {"Form2", "C4", 2, 7},       {"Form2", "C5", 8},           {"Form2", "C6", 3},
    {"Form2", "C8", 10},     {"Form2", "C1", 1},          {"Form2", "C2", 5},           {"Form2", "C3", 6},
    {"Form2", "C7", 9},

    {"Form3", "", 3},        {"Form3", "C4", 2, 7},       {"Form3", "C5", 8},           {"Form3", "C6", 3},
    {"Form3", "C8", 10},     {"Form3", "Command1", 1},    {"Form3", "Command2", 11},

    {"Test1", "", 12},       {"Test1", "cmdAdd", 13},     {"Test1", "cmdDelete", 8},    {"Test1", "cmdRefresh", 14},
    {"Test1", "cmdUpdate", 12}, {"Test1", "cmdClose", 15}, {"Test1", "Command1", 16},

    {"Test2", "", 14},       {"Test2", "cmdAdd", 1},      {"Test2", "cmdDelete", 3},    {"Test2", "cmdRefresh", 17},
    {"Test2", "cmdUpdate", 12}, {"Test2", "cmdClose", 8}, {"Test2", "Command1", 12},

    {"Test3", "", 11},       {"Test3", "cmdAdd", 12},     {"Test3", "cmdDelete", 18},   {"Test3", "cmdRefresh", 1},
    {"Test3", "cmdUpdate", 14}, {"Test3", "cmdClose", 12}, {"Test3", "Command1", 1},
};

// Pads to two digits: 7 gives "picture07" and 18 gives "picture18".
QString pictureName(int n) { return QStringLiteral("picture%1").arg(n, 2, 10, QLatin1Char('0')); }

// Reads an unaligned integer at a byte offset. BMP and ICO headers are little-endian, while JPEG
// segment lengths are big-endian.
quint16 le16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 le32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 be16(const QByteArray& b, int at) { return qFromBigEndian<quint16>(b.constData() + at); }

// The first frame header of a JPEG: its marker, precision, width, height and components.
struct Sof {
    // All fields stay zero when no frame header is found or the stream is malformed.
    int marker = 0, precision = 0, width = 0, height = 0, components = 0;
};
Sof firstFrameHeader(const QByteArray& b)
{
    Sof sof;
    // A JPEG must begin with the start-of-image marker FF D8.
    if (b.size() < 4 || quint8(b[0]) != 0xFF || quint8(b[1]) != 0xD8)
        return sof;
    for (int at = 2; at + 4 <= b.size();) {
        if (quint8(b[at]) != 0xFF)
            return sof;
        const int marker = quint8(b[at + 1]);
        // The segment length counts its own two bytes but not the marker, so a segment at offset 2
        // with length 16 moves the scan to 2 + 2 + 16 = 20.
        const int length = be16(b, at + 2);
        // C0 to CF are the start-of-frame markers, except C4 (Huffman table), C8 (reserved) and CC
        // (arithmetic conditioning).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            sof.marker = marker;
            sof.precision = quint8(b[at + 4]);
            // In a frame header the height comes before the width.
            sof.height = be16(b, at + 5);
            sof.width = be16(b, at + 7);
            sof.components = quint8(b[at + 9]);
            return sof;
        }
        at += 2 + length;
    }
    return sof;
}

// The six windows, loaded through the registry over an empty database.
class PlacesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString db = dir.filePath(QStringLiteral("test2.mdb"));
        data::Database::create(db);
        // Registrations from an earlier test are cleared before these are added, so each test gets
        // new factories.
        toolkit::resetWindows();
        toolkit::registerWindow(QStringLiteral("Form1"), [] {
            return new windows::Form1([](const QString&, const QString&) { return false; });
        });
        // The database path is captured by value, so each factory opens the file created above.
        toolkit::registerWindow(QStringLiteral("Form2"), [db] { return new windows::Form2(db); });
        toolkit::registerWindow(QStringLiteral("Form3"), [db] { return new windows::Form3(db); });
        // Each factory captures its own copy of the loop name, so the three table editors get
        // different titles.
        for (const QString& name : {QStringLiteral("Test1"), QStringLiteral("Test2"), QStringLiteral("Test3")})
            toolkit::registerWindow(name, [name, db] { return new windows::TableEditor(name, db); });
    }
    void TearDown() override { toolkit::resetWindows(); }

    // Opens or shows the named window through the registry and returns the toolkit's pointer to
    // it.
    Window* window(const char* name) { return toolkit::show(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    testing_support::MessageBoxes boxes;
    testing_support::EndProgram ends;
};

} // namespace

TEST(PictureFiles, EachImageHasItsFormatAndSize)
{
    struct Expected {
        int width, height;
    };
    // Indexed by picture number minus one.
    const Expected sizes[18] = {
        {1024, 768}, {1440, 900}, {1024, 768}, {1024, 768}, {1024, 768},  {1280, 1024},
        {1440, 900}, {1440, 900}, {1024, 768}, {1280, 1024}, {1024, 768}, {1024, 768},
        {1280, 800}, {1280, 1024}, {1024, 768}, {1920, 1200}, {1280, 1024}, {1280, 768},
    };
    for (int n = 1; n <= 18; ++n) {
        SCOPED_TRACE(pictureName(n).toStdString());
        const QByteArray b = assets::encodedPicture(pictureName(n));
        // A BMP needs 14 bytes of file header and 40 bytes of info header, so 54 bytes is the
        // least. This also keeps the header reads below inside the buffer.
        ASSERT_GT(b.size(), 54);
        // Pictures 1 to 17 are JPEG and picture 18 is a BMP.
        if (n <= 17) {
            const Sof sof = firstFrameHeader(b);
            // Marker C0 is baseline DCT, 8 bits per sample, with three components for colour.
            EXPECT_EQ(sof.marker, 0xC0) << "not baseline";
            EXPECT_EQ(sof.precision, 8);
            EXPECT_EQ(sof.components, 3);
            EXPECT_EQ(sof.width, sizes[n - 1].width);
            EXPECT_EQ(sof.height, sizes[n - 1].height);
        } else {
            EXPECT_EQ(b.left(2), QByteArray("BM"));
            EXPECT_EQ(le32(b, 14), 40u);                         // BITMAPINFOHEADER
            EXPECT_EQ(qint32(le32(b, 18)), sizes[n - 1].width);
            EXPECT_EQ(qint32(le32(b, 22)), sizes[n - 1].height); // positive: rows bottom-up
            EXPECT_EQ(le16(b, 28), 24);
            EXPECT_EQ(le32(b, 30), 0u);                          // BI_RGB
            // A 24-bit row of 1280 pixels takes 3840 bytes, already a multiple of 4, so there is
            // no row padding. The file is the pixel-data offset plus 3840 × 768 bytes.
            EXPECT_EQ(b.size(), qsizetype(le32(b, 10)) + 1280 * 768 * 3);
        }
        const QImage decoded = assets::picture(pictureName(n)).toImage();
        EXPECT_EQ(decoded.size(), QSize(sizes[n - 1].width, sizes[n - 1].height));
    }
    // Numbering ends at 18, so the next name yields a null pixmap.
    EXPECT_TRUE(assets::picture(QStringLiteral("picture19")).isNull());
}

TEST(PictureFiles, IconIsOne48x48ImageOf256ColoursWithItsMask)
{
    const QByteArray b = assets::encodedPicture(QStringLiteral("icon"));
    // 6-byte directory, 16-byte entry, 40-byte info header, 256 palette entries of 4 bytes, 48 ×
    // 48 one-byte pixels, and 48 mask rows. Each mask row holds 48 bits, 6 bytes, padded to 8.
    ASSERT_EQ(b.size(), 6 + 16 + 40 + 256 * 4 + 48 * 48 + 8 * 48);
    EXPECT_EQ(le16(b, 0), 0);
    EXPECT_EQ(le16(b, 2), 1); // icon
    EXPECT_EQ(le16(b, 4), 1); // one image
    EXPECT_EQ(quint8(b[6]), 48);
    EXPECT_EQ(quint8(b[7]), 48);
    // The entry starts at offset 6, and its bit count sits 6 bytes in.
    EXPECT_EQ(le16(b, 12), 8);
    // The entry's image offset is at 6 + 12 = 18.
    const int image = int(le32(b, 18));
    // Icon bitmaps record twice the real height, 48 × 2, to cover the colour rows and the mask
    // rows.
    EXPECT_EQ(le32(b, image + 8), 96u);  // colour rows and mask rows
    EXPECT_EQ(le16(b, image + 14), 8);   // 8 bits per pixel
    EXPECT_EQ(le32(b, image + 16), 0u);  // uncompressed

    const QImage icon = assets::applicationIcon().pixmap(48, 48).toImage();
    ASSERT_EQ(icon.size(), QSize(48, 48));
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "the mask leaves the corners transparent";
    EXPECT_EQ(qAlpha(icon.pixel(24, 24)), 255);
}

// A picture decoded ahead is the picture decoded when asked for; a name with no picture stays
// without one, and a name asked for twice ahead is decoded once.
TEST(PictureFiles, DecodedAheadAsWhenAskedFor)
{
    struct Case {
        const char* name;
        bool exists;
    } cases[] = {{"picture09", true}, {"picture18", true}, {"icon", true}, {"picture99", false}, {"", false}};
    QStringList names;
    for (const Case& c : cases)
        names << QString::fromLatin1(c.name) << QString::fromLatin1(c.name);
    assets::prefetch(names);
    assets::prefetch(names);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const QPixmap ahead = assets::picture(name);
        EXPECT_EQ(ahead.isNull(), !c.exists);
        // A count of exactly one shows a single decode. Missing and empty names must never enter
        // the list.
        EXPECT_EQ(assets::decodedPictures().count(name), c.exists ? 1 : 0);
        if (!c.exists)
            continue;
        const QImage asked = QImage::fromData(assets::encodedPicture(name));
        // Formats are aligned first because the pixmap may hold its pixels in a format different
        // from a fresh decode.
        EXPECT_TRUE(ahead.toImage().convertToFormat(asked.format()) == asked);
        // An equal cache key shows that later requests return the same shared pixmap instead of
        // decoding again.
        EXPECT_EQ(assets::picture(name).cacheKey(), ahead.cacheKey());
    }
}

TEST_F(PlacesFixture, StartupDecodesOnlyWhatForm1Shows)
{
    // The decode cache lives for the whole process, so this test only means something when it runs
    // first.
    if (!assets::decodedPictures().isEmpty())
        GTEST_SKIP() << "pictures were decoded earlier in this process";
    window("Form1");
    const QStringList decoded = assets::decodedPictures();
    // Form1 shows picture01 to picture04 and bears the icon, so opening it must decode exactly
    // these five.
    EXPECT_EQ(QSet<QString>(decoded.begin(), decoded.end()),
              (QSet<QString>{QStringLiteral("picture01"), QStringLiteral("picture02"), QStringLiteral("picture03"),
                             QStringLiteral("picture04"), QStringLiteral("icon")}));
    window("Form3");
    EXPECT_TRUE(assets::decodedPictures().contains(QStringLiteral("picture11")));
    // picture05 appears only on Form2's C2.
    EXPECT_FALSE(assets::decodedPictures().contains(QStringLiteral("picture05"))) << "Form2 is not loaded";
}

TEST_F(PlacesFixture, EveryPlaceShowsItsImageAndSharedPlacesShareOneCopy)
{
    // The number of places of each image, picture01 to picture18.
    const int placesOf[19] = {0, 8, 3, 5, 1, 1, 1, 2, 4, 1, 2, 2, 6, 1, 3, 1, 1, 1, 1};
    // Index 0 is unused. Pressed pictures count too, so picture07 reaches 2 only through the down
    // picture of C4 on Form2 and Form3.
    int counted[19] = {};
    int buttonsWithPicture = 0;
    for (const Place& p : kPlaces) {
        SCOPED_TRACE(std::string(p.window) + " " + p.button);
        Window* w = window(p.window);
        ASSERT_NE(w, nullptr);
        const QPixmap expected = assets::picture(pictureName(p.picture));
        ++counted[p.picture];
        // An empty button name marks the window's background.
        if (!*p.button) {
            EXPECT_EQ(w->backgroundPicture().cacheKey(), expected.cacheKey());
            continue;
        }
        auto* b = w->findChild<GraphicalButton*>(QString::fromLatin1(p.button));
        ASSERT_NE(b, nullptr);
        ++buttonsWithPicture;
        EXPECT_EQ(b->picture().cacheKey(), expected.cacheKey());
        if (p.down) {
            ++counted[p.down];
            EXPECT_EQ(b->downPicture().cacheKey(), assets::picture(pictureName(p.down)).cacheKey());
        } else {
            EXPECT_TRUE(b->downPicture().isNull());
        }
    }
    for (int n = 1; n <= 18; ++n)
        EXPECT_EQ(counted[n], placesOf[n]) << qPrintable(pictureName(n));
    // 42 places minus 6 backgrounds.
    EXPECT_EQ(buttonsWithPicture, 36);

    // No button is left without a picture, and each image was decoded once.
    int buttons = 0;
    // Every GraphicalButton child is counted, so reaching 36 here as well means no button is
    // missing from the table.
    for (const char* name : {"Form1", "Form2", "Form3", "Test1", "Test2", "Test3"})
        for (GraphicalButton* b : window(name)->findChildren<GraphicalButton*>()) {
            ++buttons;
            EXPECT_FALSE(b->picture().isNull()) << name << " " << qPrintable(b->objectName());
        }
    EXPECT_EQ(buttons, 36);
    const QStringList decoded = assets::decodedPictures();
    // A name listed twice would mean an image was decoded twice.
    EXPECT_EQ(QSet<QString>(decoded.begin(), decoded.end()).size(), decoded.size());

    // Only Form1 bears the application icon; no icon is set for the whole application.
    EXPECT_TRUE(QApplication::windowIcon().isNull());
    EXPECT_EQ(window("Form1")->windowIcon().pixmap(48, 48).toImage(),
              assets::applicationIcon().pixmap(48, 48).toImage());
    for (const char* name : {"Form2", "Form3", "Test1", "Test2", "Test3"})
        EXPECT_TRUE(window(name)->windowIcon().isNull()) << name;
}

TEST_F(PlacesFixture, PressedPictureShowsOnlyWhileHeldDown)
{
    // The face's picture starts inside the bevel; sample a patch clear of the caption.
    auto faceShows = [](GraphicalButton* b, const QPixmap& pic) {
        // The sampled patch is shifted by the bevel width so that it lands on the picture, not the
        // frame.
        const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        const QImage face = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage src = pic.toImage().convertToFormat(QImage::Format_RGB32);
        // A 9 × 3 patch near the top-left corner, taken from the picture's own coordinates.
        for (int y = 3; y < 6; ++y)
            for (int x = 3; x < 12; ++x)
                if (face.pixel(frame + x, frame + y) != src.pixel(x, y))
                    return false;
        return true;
    };
    const QPixmap picture02 = assets::picture(QStringLiteral("picture02"));
    const QPixmap picture07 = assets::picture(QStringLiteral("picture07"));
    const QPixmap picture08 = assets::picture(QStringLiteral("picture08"));
    for (const char* form : {"Form2", "Form3"}) {
        SCOPED_TRACE(form);
        Window* w = window(form);
        // The faces are grabbed from a shown, exposed window so that the style and geometry are
        // final.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        auto* next = w->findChild<GraphicalButton*>(QStringLiteral("C4"));
        auto* first = w->findChild<GraphicalButton*>(QStringLiteral("C5"));
        ASSERT_TRUE(next && first);

        EXPECT_TRUE(faceShows(next, picture02));
        QTest::mousePress(next, Qt::LeftButton);
        EXPECT_TRUE(faceShows(next, picture07));
        // Also checks that the two pictures differ in the patch; otherwise the press check would
        // prove nothing.
        EXPECT_FALSE(faceShows(next, picture02));
        QTest::mouseRelease(next, Qt::LeftButton);
        EXPECT_TRUE(faceShows(next, picture02));

        QTest::mousePress(first, Qt::LeftButton);
        // C5 has no down picture, so pressing it must leave picture08 on its face.
        EXPECT_TRUE(faceShows(first, picture08)) << "a button without a pressed picture keeps its own";
        QTest::mouseRelease(first, Qt::LeftButton);
    }
}

TEST_F(PlacesFixture, EnlargedWindowShowsMoreOfItsPictureThenTheBackgroundColour)
{
    Window* form1 = window("Form1");
    const QImage picture = assets::picture(QStringLiteral("picture01")).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), QSize(1024, 768));
    const QSize before = form1->size();
    // Enlarges the window past its old size but beyond the 1024 × 768 picture only by 76 × 52
    // pixels.
    form1->resize(1100, 820);
    const QImage shown = form1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The uncovered strip must show this palette colour.
    const QRgb colour = form1->palette().color(QPalette::Window).rgb();

    // Left of every control, inside the old client area and beyond it: the picture's own pixels.
    for (QPoint p : {QPoint(4, 40), QPoint(4, before.height() + 30), QPoint(before.width() + 40, 60),
                     QPoint(700, 400), QPoint(1023, 767)})
        EXPECT_EQ(shown.pixel(p), picture.pixel(p)) << p.x() << "," << p.y();
    // Beyond the picture's right and bottom edges: the window's background colour.
    for (QPoint p : {QPoint(1024, 10), QPoint(1099, 500), QPoint(10, 768), QPoint(1099, 819)})
        EXPECT_EQ(shown.pixel(p), colour) << p.x() << "," << p.y();
}
