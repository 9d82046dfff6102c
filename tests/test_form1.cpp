/*
 * Drives the sign-in window Form1 through Form1Fixture and checks its design-time layout before
 * and after a resize, its named fonts, its password entry, which controls show in the menu state
 * and after C3, the switch to Form3 through C4, the exit button and the tab order. Form1Test
 * replaces the fixture's account check with one that refuses every pair. It adds helpers that read
 * the title label, list the visible direct children, and check that the four entry controls share
 * one visibility. Each test clicks and types through the fixture, then checks the message boxes in
 * `boxes`, the program ends in `ends` and the title.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRawFont>
#include <support/Form1Fixture.h>
#include <toolkit/Twips.h>

using testing_support::Form1Fixture;

namespace {

// kWelcome is Label3(1)'s text at start; kQueryTitle replaces it once C4 is clicked and stays
// after the way back from Form3.
const QString kWelcome = QStringLiteral("欢迎登陆学生Quenlo");
const QString kQueryTitle = QStringLiteral("欢迎登陆学生Tavisk");

class Form1Test : public Form1Fixture {
protected:
    // Every sign-in is refused, whatever T1 and T2 hold.
    windows::Form1::AccountCheck accountCheck() override
    {
        return [](const QString&, const QString&) { return false; };
    }

    QString title() const { return control<QLabel>("Label3(1)")->text(); }

    // Only direct children are listed, so parts inside a control never appear; sorting makes the
    // comparison ignore creation order.
    QStringList shownControls() const
    {
        QStringList names;
        for (QWidget* w : form1->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisible())
                names << w->objectName();
        names.sort();
        return names;
    }

    // T1's visibility is the answer, and each of T2, Label3(0) and Label2 that differs from it is
    // a failure of its own, so a half-shown group fails even when T1 is as expected.
    bool entriesShown() const
    {
        const bool shown = visible("T1");
        for (const char* name : {"T2", "Label3(0)", "Label2"})
            EXPECT_EQ(visible(name), shown) << name;
        return shown;
    }
};

// Each control is checked as opened, then again after the window is doubled in width and height:
// nothing may move or change size.
TEST_F(Form1Test, DesignTimeLayoutStaysPutWhenResized)
{
    EXPECT_EQ(form1->windowTitle(), QStringLiteral("Form1"));
    EXPECT_EQ(form1->geometry(), toolkit::twipsRect(7080, 3210, 5430, 5265));

    const struct {
        const char* name;
        QString text;
        QRect twips;
        bool autoSized;
    } controls[] = {
        {"Label3(1)", kWelcome, {360, 0, 4500, 360}, true},
        {"Label3(0)", QStringLiteral("用户"), {480, 720, 375, 180}, true},
        {"Label2", QStringLiteral("密码"), {480, 1200, 360, 180}, true},
        {"T1", QString(), {960, 600, 2655, 495}, false},
        {"T2", QString(), {960, 1080, 2655, 495}, false},
        {"C1", QStringLiteral("确定"), {960, 1680, 975, 375}, false},
        {"C3", QStringLiteral("教师管理"), {2160, 1680, 975, 375}, false},
        {"C2", QStringLiteral("退出"), {960, 2160, 975, 375}, false},
        {"C4", QStringLiteral("学生查询"), {2160, 2160, 975, 375}, false},
        {"Label1", QStringLiteral("制作人："), {960, 4440, 1725, 285}, true},
    };
    auto textOf = [](QWidget* w) {
        if (auto* l = qobject_cast<QLabel*>(w))
            return l->text();
        if (auto* e = qobject_cast<QLineEdit*>(w))
            return e->text();
        return qobject_cast<QPushButton*>(w)->text();
    };
    for (bool resized : {false, true}) {
        if (resized)
            form1->resize(form1->width() * 2, form1->height() * 2);
        for (const auto& c : controls) {
            SCOPED_TRACE(c.name);
            QWidget* w = control(c.name);
            const QRect expected = toolkit::twipsRect(c.twips.x(), c.twips.y(), c.twips.width(), c.twips.height());
            if (c.autoSized) {
                EXPECT_EQ(w->pos(), expected.topLeft());
                // Only a prefix is compared because Label1's caption goes on past 制作人： (checked
                // below).
                EXPECT_TRUE(textOf(w).startsWith(c.text));
                EXPECT_GE(w->width(), w->sizeHint().width()) << "label fits its caption";
            } else {
                EXPECT_EQ(w->geometry(), expected);
                EXPECT_EQ(textOf(w), c.text);
            }
        }
    }
    // 制作人： is 4 characters, so a length above 4 means something follows it.
    EXPECT_GT(control<QLabel>("Label1")->text().size(), 4) << "a name follows 制作人：";
}

// Beyond family, size and style, the font resolved for each control must have a glyph for every
// character it shows; Label3(1) is checked against both titles since it shows each in turn.
TEST_F(Form1Test, NamedFontsShowEveryCharacterOfTheirTexts)
{
    const struct {
        const char* name;
        const char* family;
        double points;
        bool bold, italic;
        QStringList texts;
    } cases[] = {
        {"Label3(1)", "隶书", 18, true, true, {kWelcome, kQueryTitle}},
        {"T1", "宋体", 12, false, false, {QStringLiteral("0123456789")}},
        {"Label1", "华文行楷", 14.25, false, true, {control<QLabel>("Label1")->text()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QFont font = control(c.name)->font();
        EXPECT_EQ(font.family(), QString::fromUtf8(c.family));
        EXPECT_DOUBLE_EQ(font.pointSizeF(), c.points);
        EXPECT_EQ(font.bold(), c.bold);
        EXPECT_EQ(font.italic(), c.italic);
        const QRawFont raw = QRawFont::fromFont(font);
        for (const QString& text : c.texts)
            for (QChar ch : text)
                EXPECT_TRUE(raw.supportsCharacter(ch)) << QString(ch).toStdString();
    }
}

// C3 first, because the entries are hidden at start.
TEST_F(Form1Test, PasswordEntryShowsStarsAndKeepsTheInputMethodOff)
{
    click("C3");
    type("T2", QStringLiteral("abc"));
    auto* t2 = control<QLineEdit>("T2");
    EXPECT_EQ(t2->text(), QStringLiteral("abc"));
    EXPECT_EQ(t2->displayText(), QStringLiteral("***"));
    EXPECT_FALSE(t2->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(control("T1")->testAttribute(Qt::WA_InputMethodEnabled));
    // 40,000 is above QLineEdit's default maximum length of 32767, so the text only comes back
    // whole if both boxes lift that limit.
    const QString longText(40000, QLatin1Char('7'));
    for (const char* name : {"T1", "T2"}) {
        control<QLineEdit>(name)->setText(longText);
        EXPECT_EQ(control<QLineEdit>(name)->text().size(), longText.size()) << name << " has no length limit";
    }
}

TEST_F(Form1Test, StartsInTheMenuWithFocusOnC1AndEnterOrEscapePressNothing)
{
    EXPECT_EQ(shownControls(), (QStringList{"C1", "C2", "C3", "C4", "Label1", "Label3(1)"}));
    EXPECT_EQ(title(), kWelcome);
    EXPECT_EQ(QApplication::focusWidget(), control("C1"));
    // Keys go to the window itself; with focus on C1, none of them may show a box, end the program
    // or hide the window.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
        QTest::keyClick(form1, key);
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_EQ(ends.count(), 0);
    EXPECT_TRUE(form1->isVisible());
}

TEST_F(Form1Test, TeacherButtonRevealsTheEntriesAndAgainChangesNothing)
{
    click("C3");
    EXPECT_TRUE(entriesShown());
    type("T1", QStringLiteral("12"));
    click("C3");
    EXPECT_TRUE(entriesShown());
    EXPECT_EQ(control<QLineEdit>("T1")->text(), QStringLiteral("12"));
    EXPECT_EQ(title(), kWelcome);
    EXPECT_TRUE(boxes.shown().isEmpty());
}

// The title change made by C4 is lasting: it survives the way back, and the entries come back
// hidden with their texts kept until C3 shows them again.
TEST_F(Form1Test, QueryButtonHidesEntriesSetsTheQueryTitleForGoodAndShowsForm3)
{
    click("C3");
    type("T1", QStringLiteral("12"));
    type("T2", QStringLiteral("pw"));
    click("C4");
    EXPECT_FALSE(form1->isVisible());
    ASSERT_TRUE(toolkit::loaded(QStringLiteral("Form3")));
    EXPECT_TRUE(toolkit::loaded(QStringLiteral("Form3"))->isVisible());
    EXPECT_EQ(title(), kQueryTitle);

    toolkit::hide(QStringLiteral("Form3")); // the query window's way back
    toolkit::show(QStringLiteral("Form1"));
    EXPECT_FALSE(entriesShown());
    EXPECT_EQ(title(), kQueryTitle);
    click("C3");
    EXPECT_TRUE(entriesShown());
    EXPECT_EQ(control<QLineEdit>("T1")->text(), QStringLiteral("12"));
    EXPECT_EQ(control<QLineEdit>("T2")->text(), QStringLiteral("pw"));
    EXPECT_EQ(title(), kQueryTitle);
    EXPECT_TRUE(boxes.shown().isEmpty());
}

// Each pass opens Form1 afresh, and ends is compared against its count before the click because
// both passes add to it in one test.
TEST_F(Form1Test, ExitEndsTheProgramAtOnceAlsoAfterAVisit)
{
    for (bool afterVisit : {false, true}) {
        SCOPED_TRACE(afterVisit ? "after a visit" : "at start");
        open();
        if (afterVisit) {
            click("C4");
            toolkit::hide(QStringLiteral("Form3"));
            toolkit::show(QStringLiteral("Form1"));
        }
        const int before = ends.count();
        click("C2");
        EXPECT_EQ(ends.count(), before + 1);
    }
    EXPECT_TRUE(boxes.shown().isEmpty());
}

// With entries shown, T2 comes before T1; each order ends on C1 again to show that Tab wraps
// around.
TEST_F(Form1Test, TabFollowsTheFocusOrderSkippingHiddenEntries)
{
    const struct {
        bool entriesShown;
        QStringList order;
    } cases[] = {
        {false, {"C1", "C2", "C3", "C4", "C1"}},
        {true, {"C1", "C2", "T2", "T1", "C3", "C4", "C1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entriesShown ? "entries shown" : "entries hidden");
        // The hidden case runs first: once C3 has shown the entries, they stay shown.
        if (c.entriesShown)
            click("C3");
        control("C1")->setFocus();
        QStringList visited{QApplication::focusWidget()->objectName()};
        // One Tab per step until as many names are visited as the expected order holds, so a wrong
        // order fails at the point where it first differs.
        while (visited.size() < c.order.size()) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        EXPECT_EQ(visited, c.order);
    }
}

} // namespace
