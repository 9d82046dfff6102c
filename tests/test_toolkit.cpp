/*
 * Checks the toolkit layer that the windows are built on: twip-to-pixel conversion, font
 * substitution, the guard that reports a failure and resets the mouse pointer, graphical buttons,
 * the registry of named windows and when it ends the program, and the text box's font handling and
 * character limit. The window tests register factories by name and call resetWindows at the end.
 * Message boxes and program ends are recorded through the harness's MessageBoxes and EndProgram
 * objects. The text box tests run the same steps on a plain QLineEdit and compare, so any
 * difference in drawing or cursor position belongs to the text box.
 */
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFontInfo>
#include <QInputMethodEvent>
#include <QMenu>
#include <QTimer>
#include <limits>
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
    // At 96 dots per inch a pixel is 15 twips: 7080 / 15 = 472, 3210 / 15 = 214, 5430 / 15 = 362
    // and 5265 / 15 = 351.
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
        // The resolved family must differ from the requested name, so each name maps to some other
        // installed family, and that family must hold every glyph of its texts.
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
    // guarded catches the Failure thrown inside it: the Failure's message becomes the single box,
    // and the hourglass set just before is cleared.
    guarded([] { throw toolkit::Failure(QStringLiteral("没有当前记录。")); });
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].prompt, QStringLiteral("没有当前记录。"));
    EXPECT_EQ(mousePointer(), Pointer::Default);
}

// Whatever a handler leaves, the hourglass does not outlive the action that set it.
TEST(Guard, NoActionLeavesTheHourglass)
{
    testing_support::MessageBoxes boxes;
    // Each case sets the hourglass itself, and the third shows its own box, so messages counts the
    // boxes for whichever way the handler leaves.
    struct Case {
        const char* what;
        std::function<void()> handler;
        int messages;
    } cases[] = {
        {"ends normally", [] { setMousePointer(Pointer::Hourglass); }, 0},
        {"fails", [] { setMousePointer(Pointer::Hourglass); throw toolkit::Failure(QStringLiteral("没有当前记录。")); }, 1},
        {"reports its own failure and returns", [] { setMousePointer(Pointer::Hourglass); msgBox(QStringLiteral("错误")); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        guarded(c.handler);
        EXPECT_EQ(boxes.shown().size(), c.messages);
        EXPECT_EQ(mousePointer(), Pointer::Default);
        // Both the toolkit's own setting and Qt's override cursor must be clear; checking only one
        // could miss a cursor still left on Qt's stack.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

TEST(MousePointer, IsOneSettingNotAStack)
{
    // Two Hourglass settings followed by one Default leave no override cursor, so settings do not
    // nest the way pushes and pops would.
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
    // The & in the caption makes B the access key, so Alt+B clicks the button even while focus is
    // in the line edit.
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
    // The wait covers both the clicked signal and the button coming back up, which may happen only
    // after the key event has returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.count() == 1 && !button->isDown(); }, 2000));

    // Pictures are compared by cache key, so the check is for the very pixmap given, not just one
    // with the same pixels.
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
    // queryUnload decides whether a close may unload the window; while refuse holds, closing
    // leaves it loaded and shown.
    bool queryUnload() override { return !refuse; }
};
} // namespace

TEST(Windows, OneInstanceShowHideUnload)
{
    testing_support::EndProgram ends;
    int made = 0;
    // The factory runs only when the window is not loaded, and made counts how often: once for the
    // first show, and again only after unload.
    registerWindow(QStringLiteral("A"), [&] { ++made; return new Window(QStringLiteral("A")); });
    Window* a = show(QStringLiteral("A"));
    EXPECT_EQ(show(QStringLiteral("A")), a);
    hide(QStringLiteral("A"));
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(show(QStringLiteral("A")), a);
    EXPECT_EQ(made, 1);
    // unload returns true when the window agreed to go; afterwards the name is no longer loaded,
    // so the next show builds a fresh window.
    EXPECT_TRUE(unload(QStringLiteral("A")));
    EXPECT_FALSE(isLoaded(QStringLiteral("A")));
    show(QStringLiteral("A"));
    EXPECT_EQ(made, 2);

    registerWindow(QStringLiteral("Refusing"), [] { return new Refusing; });
    auto* r = static_cast<Refusing*>(show(QStringLiteral("Refusing")));
    // close, as the frame's button does, goes through queryUnload; when refused, the window stays
    // loaded and visible.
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
    // The nested loop runs for 50 ms inside the factory, so show returns only after events have
    // been processed while no window was visible.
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
    // With A hidden and Slow still loading, no window is visible while the nested loop runs, and
    // that moment must not end the program.
    show(QStringLiteral("Slow"));
    // Lets any end queued by events run before the count is checked.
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
    // Unloading A, the only visible window, ends the program even though B is still loaded, so
    // hidden windows do not keep the program going.
    EXPECT_TRUE(unload(QStringLiteral("A"))); // as an editor's close button does
    EXPECT_EQ(ends.count(), 1) << "the last visible window closed while B stays loaded and hidden";
    resetWindows();
}

TEST(TextBox, TakesTextOfAnyLengthUnlessLimited)
{
    TextBox box(QStringLiteral("T"), nullptr);
    const QString huge(100000, QLatin1Char('x'));
    // There is no limit by default, so all 100000 characters are kept.
    box.setText(huge);
    EXPECT_EQ(box.text().size(), huge.size());
    // setMaxLength, the line edit's own limit, cuts a program's setText: 21 characters go in and
    // the first 20 come out.
    box.setMaxLength(20);
    box.setText(QString(20, QChar(u'张')) + QStringLiteral("三"));
    EXPECT_EQ(box.text(), QString(20, QChar(u'张')));
}

// A box draws its text in the font it reports, whether the font came while it was shown, while it
// or its window was hidden, or from its window; against a plain line edit given the same.
TEST(TextBox, DrawsInTheFontItReportsWhereverTheFontWasSet)
{
    // Two distinct fonts: one case sets small first, so if the box kept the earlier setting, its
    // picture would differ from the plain line edit's.
    const QFont big(QStringLiteral("DejaVu Serif"), 20, QFont::Bold);
    const QFont small(QStringLiteral("DejaVu Sans Mono"), 7);
    struct Case {
        const char* what;
        std::function<void(QWidget* window, QLineEdit* box)> before; // before the window is shown
        std::function<void(QWidget* window, QLineEdit* box)> after;  // once it is shown
    };
    const Case cases[] = {
        {"set while shown", {}, [&](QWidget*, QLineEdit* b) { b->setFont(big); }},
        {"set before the window is shown", [&](QWidget*, QLineEdit* b) { b->setFont(big); }, {}},
        {"set while hidden, shown later",
         [&](QWidget*, QLineEdit* b) {
             b->hide();
             b->setFont(big);
         },
         [&](QWidget*, QLineEdit* b) { b->show(); }},
        {"set twice while hidden, text set after",
         [&](QWidget*, QLineEdit* b) {
             b->hide();
             b->setFont(small);
             b->setFont(big);
             b->setText(QStringLiteral("WMi 学生 ij"));
         },
         [&](QWidget*, QLineEdit* b) { b->show(); }},
        {"set while its window is hidden again",
         {},
         [&](QWidget* w, QLineEdit* b) {
             w->hide();
             b->setFont(big);
             w->show();
         }},
        {"from its window, while hidden",
         [&](QWidget* w, QLineEdit* b) {
             b->hide();
             w->setFont(big);
         },
         [&](QWidget*, QLineEdit* b) { b->show(); }},
    };
    // Runs one case on a box and returns its picture with the cursor at position 3; the same
    // lambda run on the plain line edit gives the picture to match.
    auto shown = [](const Case& c, QLineEdit* box, QWidget* window) {
        box->setGeometry(4, 4, 300, 48);
        box->setText(QStringLiteral("WMi 学生 ij"));
        if (c.before)
            c.before(window, box);
        window->resize(320, 60);
        window->show();
        // Waits until the window is exposed, so the after steps and the grab act on a window that
        // is really shown.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        if (c.after)
            c.after(window, box);
        // A fixed cursor position puts the cursor at the same place in both pictures and in the
        // cursor rectangles compared below.
        box->setCursorPosition(3);
        return box->grab().toImage();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window, plainWindow;
        auto* box = new TextBox(QStringLiteral("T"), &window);
        auto* plain = new QLineEdit(&plainWindow);
        const QImage drawn = shown(c, box, &window);
        const QImage expected = shown(c, plain, &plainWindow);
        // Every case ends with big in effect, including the one that sets it on the window rather
        // than on the box.
        EXPECT_EQ(box->font(), big);
        // The cursor rectangle given to input methods comes from the font's metrics, so a box that
        // reports big but measures with another font would differ here.
        EXPECT_EQ(box->inputMethodQuery(Qt::ImCursorRectangle), plain->inputMethodQuery(Qt::ImCursorRectangle));
        EXPECT_TRUE(drawn == expected);
    }
}

// A limit counts characters, not 16-bit units: typing, pasting and an input method's commit stop
// at the limit without splitting a character; a program's setText is not cut.
TEST(TextBox, ALimitCountsCharactersAndNeverSplitsOne)
{
    const QString han(QChar(0x6C49)), astral = QString::fromUcs4(U"\U00020000");
    // Returns true when every surrogate in t is a high one followed by a low one; a split
    // character leaves a lone half and gives false.
    auto units = [](const QString& t) {
        for (int i = 0; i < t.size(); ++i)
            if (t.at(i).isSurrogate() && !(t.at(i).isHighSurrogate() && i + 1 < t.size() && t.at(i + 1).isLowSurrogate()))
                return false;
            else if (t.at(i).isHighSurrogate())
                ++i;
        return true;
    };
    // Pastes through the clipboard with Ctrl+V, the keyboard route.
    auto paste = [](QLineEdit* box, const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    };
    // Sends an input method event that carries only a commit string, as an input method does when
    // it finishes a word.
    auto commit = [](QLineEdit* box, const QString& text) {
        QInputMethodEvent e;
        e.setCommitString(text);
        QApplication::sendEvent(box, &e);
    };
    // The timer fires once the context menu is open and running its own loop; it triggers Paste
    // and closes the menu, so that sendEvent can return.
    auto menuPaste = [](QLineEdit* box, const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        QTimer::singleShot(0, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_TRUE(menu);
            // The menu's Paste, known by the key it names, in whatever language.
            const QString key = QLatin1Char('\t') + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
            for (QAction* a : menu->actions())
                if (a->text().endsWith(key))
                    a->trigger();
            menu->close();
        });
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(2, 2), box->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(box, &e);
    };
    struct Case {
        const char* what;
        QString before;
        int cursor; // where the text goes in; -1 for the end
        std::function<void(QLineEdit*, const QString&)> put;
        QString put_text;
        QString after;
    };
    // For example, 18 han plus three astral characters makes 21 characters, so only two astral
    // ones fit; in the middle case, 18 plus the astral character, x and y also makes 21, so y is
    // dropped and the rest goes in at position 3.
    const Case cases[] = {
        {"typed beyond the basic plane as the 20th", han.repeated(19), -1, testing_support::typeKeys, astral, han.repeated(19) + astral},
        {"typed as a 21st", han.repeated(19) + astral, -1, testing_support::typeKeys, QStringLiteral("x") + astral, han.repeated(19) + astral},
        {"typed into the middle when full", astral.repeated(20), 2, testing_support::typeKeys, han, astral.repeated(20)},
        {"pasted, cut whole", han.repeated(18), -1, paste, astral.repeated(3), han.repeated(18) + astral.repeated(2)},
        {"pasted into the middle", han.repeated(18), 3, paste, astral + QStringLiteral("xy"), han.repeated(3) + astral + QStringLiteral("x") + han.repeated(15)},
        {"pasted from the menu", han.repeated(19), -1, menuPaste, astral.repeated(2), han.repeated(19) + astral},
        {"committed by an input method", han.repeated(17), -1, commit, astral.repeated(5), han.repeated(17) + astral.repeated(3)},
        {"committed when full", han.repeated(20), -1, commit, han, han.repeated(20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextBox box(QStringLiteral("T"), nullptr);
        // setCharacterLimit counts characters, so an astral character counts as one character even
        // though it takes two 16-bit units.
        box.setCharacterLimit(20);
        box.show();
        box.setText(c.before);
        box.setCursorPosition(c.cursor < 0 ? int(c.before.size()) : c.cursor);
        box.setFocus();
        c.put(&box, c.put_text);
        EXPECT_EQ(box.text(), c.after);
        // Whatever was cut, every result must still keep its surrogates paired.
        EXPECT_TRUE(units(box.text()));
    }

    // What a program sets is shown whole, even beyond the limit; the user may shorten it.
    TextBox box(QStringLiteral("T"), nullptr);
    box.setCharacterLimit(10);
    const QString stored = astral.repeated(12);
    box.setText(stored);
    EXPECT_EQ(box.text(), stored);
    // The limit is not held through maxLength, which stays at its largest value; maxLength counts
    // 16-bit units and would cut a program's text, as the earlier test shows.
    EXPECT_EQ(box.maxLength(), std::numeric_limits<int>::max());
    box.setCursorPosition(int(stored.size()));
    // Backspace removes the last astral character whole, both of its units, leaving 11 characters.
    QTest::keyClick(&box, Qt::Key_Backspace);
    EXPECT_EQ(box.text(), astral.repeated(11));
    // The text is still above the limit of 10, so the typed x is refused and only deletions go
    // through.
    testing_support::typeKeys(&box, QStringLiteral("x"));
    EXPECT_EQ(box.text(), astral.repeated(11));
}
