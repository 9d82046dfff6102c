/*
 * Drives the sign-in window through its controls against one teacher account that is saved and
 * loaded once for the whole suite, and checks the message boxes, window switches and program ends
 * that each attempt produces. The fixture gives Form1 an account check backed by that loaded
 * account. signIn reveals the entries with C3, types both and presses C1, and expectBoxes compares
 * every box recorded since the last clear. The cases cover trimming of the user number and
 * password, the third failure ending the program only after its refusal box, Enter moving between
 * entries, and texts and counter kept across a visit to the query window.
 */
#include <QLineEdit>
#include <QTemporaryDir>
#include <app/Account.h>
#include <support/Form1Fixture.h>

using app::Account;
using testing_support::Form1Fixture;

namespace {

struct Box {
    QString prompt;
    int flags;
};
// Each Box holds the prompt and flags one box must show, and expectBoxes also requires every box
// to carry the same title.
const Box kSuccess{QStringLiteral("登陆成功"), 32};
const Box kFailure{QStringLiteral("账户或密码错误,请重新登陆"), 33};
const Box kRefusal{QStringLiteral("抱歉，被拒绝的权限"), 17};

const QString kUser = QStringLiteral("1001");
// The inner blank lets the cases tell trimming at the ends apart from removing every blank.
const QString kPassword = QStringLiteral("se cret");

class SignIn : public Form1Fixture {
protected:
    static void SetUpTestSuite()
    {
        // The temporary directory and its file are removed when this function returns, so the
        // tests rely only on the Account already loaded into s_account.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("account.ini"));
        // save reports success with an empty string, so any message it returns fails the whole
        // suite here.
        ASSERT_EQ(Account::save(path, kUser, kPassword), QString());
        s_account = new Account(Account::load(path));
        ASSERT_EQ(s_account->state(), Account::State::Set);
    }
    static void TearDownTestSuite() { delete s_account; }

    windows::Form1::AccountCheck accountCheck() override
    {
        // Form1 calls this for each attempt; s_account lives from SetUpTestSuite to
        // TearDownTestSuite, so it outlives every test.
        return [](const QString& user, const QString& password) { return s_account->matches(user, password); };
    }

    void signIn(const QString& user, const QString& password)
    {
        // C3 reveals the entries; the tests that press C1 alone or return from the query window
        // show that the entries can be hidden while their texts are still compared.
        click("C3");
        type("T1", user);
        type("T2", password);
        // Reading the texts back makes a failure here point at typing rather than at the check.
        EXPECT_EQ(control<QLineEdit>("T1")->text(), user);
        EXPECT_EQ(control<QLineEdit>("T2")->text(), password);
        click("C1");
    }

    // Each box shown so far must be the expected one, titled "提示".
    void expectBoxes(std::initializer_list<Box> expected)
    {
        // When the count differs, the prompts that were shown are printed, joined by " / ", to
        // show what came instead.
        ASSERT_EQ(boxes.shown().size(), qsizetype(expected.size())) << boxes.prompts().join(u" / ").toStdString();
        int i = 0;
        for (const Box& b : expected) {
            const auto& shown = boxes.shown()[i++];
            EXPECT_EQ(shown.prompt, b.prompt);
            EXPECT_EQ(shown.flags, b.flags) << b.prompt.toStdString();
            EXPECT_EQ(shown.title, QStringLiteral("提示"));
        }
    }

    bool signedIn() const
    {
        // Signed in means Form1 is hidden and Form2 is both loaded and visible; the && stops
        // before isVisible when loaded gives nothing.
        return !form1->isVisible() && toolkit::loaded(QStringLiteral("Form2"))
            && toolkit::loaded(QStringLiteral("Form2"))->isVisible();
    }

    static inline Account* s_account = nullptr;
};

TEST_F(SignIn, OnlyTheConfiguredPairAfterTrimmingSignsIn)
{
    const struct {
        const char* what;
        QString user;
        QString password;
        bool succeeds;
    } cases[] = {
        {"exact pair", kUser, kPassword, true},
        {"blanks around both", QStringLiteral("  1001 "), QStringLiteral(" se cret  "), true},
        {"full-width blanks around both", QStringLiteral("\u30001001\u3000"), QStringLiteral("se cret\u3000"), true},
        {"blank inside the user number", QStringLiteral("10 01"), kPassword, false},
        {"blank inside the password removed", kUser, QStringLiteral("secret"), false},
        {"extra leading zero", QStringLiteral("01001"), kPassword, false},
        {"wrong password", kUser, QStringLiteral("se creT"), false},
        {"wrong user number", QStringLiteral("1002"), kPassword, false},
        {"empty entries", QString(), QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case reopens Form1 and clears the recorded boxes, so it expects only the box from
        // its own single attempt.
        open();
        boxes.clear();
        signIn(c.user, c.password);
        if (c.succeeds) {
            expectBoxes({kSuccess});
            EXPECT_TRUE(signedIn());
        } else {
            expectBoxes({kFailure});
            EXPECT_TRUE(form1->isVisible());
            EXPECT_FALSE(toolkit::isLoaded(QStringLiteral("Form2")));
            EXPECT_EQ(control<QLineEdit>("T1")->text(), c.user) << "entries keep what was typed";
            EXPECT_EQ(control<QLineEdit>("T2")->text(), c.password);
        }
        // No case, whether it passes or fails, may end the program.
        EXPECT_EQ(ends.count(), 0);
    }
}

TEST_F(SignIn, SuccessBoxIsShownWhileForm1IsStillShown)
{
    bool form1ShownDuringBox = false;
    // The hook runs while the box is being shown, so it records Form1's visibility at that moment
    // rather than after the box.
    boxes.onShow([&](const toolkit::MessageBoxRecord&) { form1ShownDuringBox = form1->isVisible(); });
    signIn(kUser, kPassword);
    EXPECT_TRUE(form1ShownDuringBox);
    EXPECT_TRUE(signedIn());
}

TEST_F(SignIn, ThirdFailureEndsTheProgramAfterTheRefusalBox)
{
    // Pressed before the entries are revealed: their empty texts are compared.
    QVector<int> endsWhenShown;
    // Records the end count as each box appears; all zeros prove the end comes only after the
    // refusal box has been shown.
    boxes.onShow([&](const toolkit::MessageBoxRecord&) { endsWhenShown << ends.count(); });
    click("C1");
    click("C1");
    EXPECT_EQ(ends.count(), 0);
    click("C1");
    expectBoxes({kFailure, kFailure, kFailure, kRefusal});
    EXPECT_EQ(endsWhenShown, (QVector<int>{0, 0, 0, 0}));
    EXPECT_EQ(ends.count(), 1);
}

TEST_F(SignIn, TwoFailuresThenTheCorrectPairSignsIn)
{
    signIn(kUser, QStringLiteral("wrong"));
    click("C1");
    // The third attempt succeeds because only two failures came before it.
    control<QLineEdit>("T2")->clear();
    type("T2", kPassword);
    click("C1");
    expectBoxes({kFailure, kFailure, kSuccess});
    EXPECT_TRUE(signedIn());
    EXPECT_EQ(ends.count(), 0);
}

TEST_F(SignIn, EnterInT1MovesToT2AndEnterInT2Attempts)
{
    click("C3");
    type("T1", QStringLiteral("9999"));
    for (int i = 0; i < 3; ++i) {
        // Pressing Enter in T1 three times only moves focus to T2 each time, and none of the
        // presses counts as an attempt.
        enter("T1");
        EXPECT_EQ(QApplication::focusWidget(), control("T2"));
    }
    EXPECT_TRUE(boxes.shown().isEmpty()) << "Enter in T1 makes no attempt";
    click("C1");
    click("C1");
    expectBoxes({kFailure, kFailure});
    EXPECT_EQ(ends.count(), 0) << "Enter in T1 left the counter alone";
    // Enter in T2 attempts just as C1 does, so this third failure shows the refusal box and ends
    // the program.
    enter("T2");
    expectBoxes({kFailure, kFailure, kFailure, kRefusal});
    EXPECT_EQ(ends.count(), 1);
}

TEST_F(SignIn, EnterChainSignsIn)
{
    click("C3");
    type("T1", kUser);
    enter("T1");
    // Types into whatever has focus after Enter in T1, which must be T2 for the pair to match.
    QTest::keyClicks(QApplication::focusWidget(), kPassword);
    enter("T2");
    expectBoxes({kSuccess});
    EXPECT_TRUE(signedIn());
}

TEST_F(SignIn, CounterAndEntriesSurviveAVisitToTheQueryWindow)
{
    signIn(QStringLiteral("1001"), QStringLiteral("nope"));
    click("C1");
    // C4 leaves for the query window with two failures counted, and Form1 is hidden.
    click("C4");
    EXPECT_FALSE(form1->isVisible());
    toolkit::show(QStringLiteral("Form1")); // the query window's way back
    // After the return the entries are hidden again but keep their texts; C3 reveals them, and the
    // next C1 is the third failure.
    EXPECT_FALSE(visible("T1"));
    EXPECT_EQ(control<QLineEdit>("T1")->text(), QStringLiteral("1001"));
    EXPECT_EQ(control<QLineEdit>("T2")->text(), QStringLiteral("nope"));
    click("C3");
    click("C1");
    expectBoxes({kFailure, kFailure, kFailure, kRefusal});
    EXPECT_EQ(ends.count(), 1);
}

TEST_F(SignIn, TextsTypedBeforeAVisitSignInWithTheEntriesHidden)
{
    signIn(kUser, QStringLiteral("nope"));
    control<QLineEdit>("T2")->clear();
    type("T2", kPassword);
    click("C4");
    toolkit::show(QStringLiteral("Form1"));
    // The entries are hidden, yet C1 still checks their kept texts, which now hold the correct
    // pair after one failure.
    click("C1");
    expectBoxes({kFailure, kSuccess});
    EXPECT_TRUE(signedIn());
}

} // namespace
