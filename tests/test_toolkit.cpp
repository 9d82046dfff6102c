#include <QEventLoop>
#include <QFontInfo>
#include <QLineEdit>
#include <QRawFont>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <support/Harness.h>
#include <toolkit/Controls.h>
#include <toolkit/Failure.h>
#include <toolkit/GraphicalButton.h>
#include <toolkit/Guard.h>
#include <toolkit/MousePointer.h>
#include <toolkit/Twips.h>
#include <toolkit/Window.h>
#include <toolkit/Windows.h>

using namespace toolkit;

TEST(Twips, FifteenTwipsToThePixelAt96Dpi)
{
    EXPECT_EQ(twipsRect(7080, 3210, 5430, 5265), QRect(472, 214, 362, 351));
}

TEST(Fonts, EachNamedFontHasTheGlyphsOfItsTexts)
{
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"宋体", "学生Quenlo学生Tavisk"},
        {"隶书", "欢迎登陆学生Quenlo欢迎登陆学生Tavisk"},
        {"华文行楷", "制作人："},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        const QFont font = namedFont(name, 14);
        const QString family = resolvedFamily(name);
        EXPECT_NE(family, name) << c.name;
        const QRawFont raw = QRawFont::fromFont(font);
        for (QChar ch : QString::fromUtf8(c.text))
            EXPECT_TRUE(raw.supportsCharacter(ch)) << c.name << " lacks " << QString(ch).toStdString();
    }
}

TEST(Guard, FailureIsReportedOnceAndPointerReset)
{
    testing_support::MessageBoxes boxes;
    setMousePointer(Pointer::Hourglass);
    guarded([] { throw toolkit::Failure(QStringLiteral("没有当前记录。")); });
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].prompt, QStringLiteral("没有当前记录。"));
    EXPECT_EQ(mousePointer(), Pointer::Default);
}

TEST(MousePointer, IsOneSettingNotAStack)
{
    setMousePointer(Pointer::Hourglass);
    setMousePointer(Pointer::Hourglass);
    setMousePointer(Pointer::Default);
    EXPECT_EQ(mousePointer(), Pointer::Default);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(GraphicalButton, AccessKeyWorksFromATextBoxAndPressedPictureShowsWhileDown)
{
    Window w(QStringLiteral("W"));
    auto* edit = new QLineEdit(&w);
    auto* button = new GraphicalButton(QStringLiteral("B"), QStringLiteral("清空(&B)"), &w);
    button->move(0, 40);
    QPixmap up(10, 10), down(10, 10);
    up.fill(Qt::red);
    down.fill(Qt::blue);
    button->setPicture(up);
    button->setDownPicture(down);
    w.show();
    QApplication::setActiveWindow(&w);
    edit->setFocus();
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::keyClick(edit, Qt::Key_B, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.count() == 1 && !button->isDown(); }, 2000));

    EXPECT_EQ(button->shownPicture().cacheKey(), up.cacheKey());
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_EQ(button->shownPicture().cacheKey(), down.cacheKey());
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(button->shownPicture().cacheKey(), up.cacheKey());
}

namespace {
class Refusing : public Window {
public:
    Refusing() : Window(QStringLiteral("Refusing")) {}
    bool refuse = true;
    bool queryUnload() override { return !refuse; }
};
} // namespace

TEST(Windows, OneInstanceShowHideUnload)
{
    testing_support::EndProgram ends;
    int made = 0;
    registerWindow(QStringLiteral("A"), [&] { ++made; return new Window(QStringLiteral("A")); });
    Window* a = show(QStringLiteral("A"));
    EXPECT_EQ(show(QStringLiteral("A")), a);
    hide(QStringLiteral("A"));
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(show(QStringLiteral("A")), a);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(unload(QStringLiteral("A")));
    EXPECT_FALSE(isLoaded(QStringLiteral("A")));
    show(QStringLiteral("A"));
    EXPECT_EQ(made, 2);

    registerWindow(QStringLiteral("Refusing"), [] { return new Refusing; });
    auto* r = static_cast<Refusing*>(show(QStringLiteral("Refusing")));
    r->close(); // the frame's close button
    EXPECT_TRUE(isLoaded(QStringLiteral("Refusing")));
    EXPECT_TRUE(r->isVisible());
    r->refuse = false;
    r->close();
    EXPECT_FALSE(isLoaded(QStringLiteral("Refusing")));
    resetWindows();
}

namespace {
// A window whose loading runs an event loop of its own before it is shown, as a message box does.
class SlowToOpen : public Window {
public:
    SlowToOpen() : Window(QStringLiteral("Slow"))
    {
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
};
} // namespace

// Hiding never ends the program; unloading the last visible window does, and only that.
TEST(Windows, ProgramEndsWhenTheUserClosesItsLastWindow)
{
    testing_support::EndProgram ends;
    registerWindow(QStringLiteral("A"), [] { return new Window(QStringLiteral("A")); });
    registerWindow(QStringLiteral("B"), [] { return new Window(QStringLiteral("B")); });
    registerWindow(QStringLiteral("Slow"), [] { return new SlowToOpen; });

    show(QStringLiteral("A"));
    hide(QStringLiteral("A"));
    show(QStringLiteral("Slow"));
    QTest::qWait(50);
    EXPECT_EQ(ends.count(), 0) << "a window hidden while the next one loads";
    EXPECT_TRUE(loaded(QStringLiteral("Slow"))->isVisible());

    show(QStringLiteral("B"));
    loaded(QStringLiteral("Slow"))->close(); // the frame's close button
    QTest::qWait(50);
    EXPECT_EQ(ends.count(), 0) << "closed while another window is visible";

    hide(QStringLiteral("B"));
    QTest::qWait(50);
    EXPECT_EQ(ends.count(), 0) << "hidden, not closed";

    show(QStringLiteral("A"));
    EXPECT_TRUE(unload(QStringLiteral("A"))); // as an editor's close button does
    EXPECT_EQ(ends.count(), 1) << "the last visible window closed while B stays loaded and hidden";
    resetWindows();
}

TEST(TextBox, TakesTextOfAnyLengthUnlessLimited)
{
    TextBox box(QStringLiteral("T"), nullptr);
    const QString huge(100000, QLatin1Char('x'));
    box.setText(huge);
    EXPECT_EQ(box.text().size(), huge.size());
    box.setMaxLength(20);
    box.setText(QString(20, QChar(u'张')) + QStringLiteral("三"));
    EXPECT_EQ(box.text(), QString(20, QChar(u'张')));
}
