/*
 * Builds the sign-in window: a title, user and password entries that stay hidden until C3 is
 * clicked, and four buttons. A sign-in comes from C1 or from Enter in the password entry, and it
 * calls the injected account check. A match hides this window and shows Form2. A failure counts as
 * an attempt, and reaching the limit ends the program. C4 switches to Form3 without a sign-in, and
 * C2 ends the program. Each handler runs inside guarded.
 */
#include "Form1.h"

#include "WindowPictures.h"

#include <toolkit/Controls.h>
#include <toolkit/GraphicalButton.h>
#include <toolkit/Guard.h>
#include <toolkit/MessageBox.h>
#include <toolkit/Twips.h>
#include <toolkit/Windows.h>

namespace windows {

namespace {
// The key code of Enter (carriage return) as the key-press handlers receive it.
constexpr int kEnter = 13;
// signInAttempt counts every attempt, successful ones too, and never resets the count. The refusal
// comes only when a failed attempt brings the count exactly to this value.
constexpr qint16 kAttemptsBeforeRefusal = 3;
const QString kPrompt = QStringLiteral("提示");
} // namespace

Form1::Form1(AccountCheck accountCheck)
    : toolkit::Window(QStringLiteral("Form1"))
    , m_accountCheck(std::move(accountCheck))
{
    using toolkit::namedFont;
    using toolkit::placeTwips;

    setWindowTitle(QStringLiteral("Form1"));
    setClientGeometryTwips(7080, 3210, 5430, 5265);

    Label3[1] = new toolkit::Label(QStringLiteral("Label3(1)"), QString(), this);
    Label3[1]->setFont(namedFont(QStringLiteral("隶书"), 18, true, true));
    placeTwips(Label3[1], 360, 0, 4500, 360);
    Label3[1]->setCaption(QStringLiteral("欢迎登陆学生Quenlo"));

    Label3[0] = new toolkit::Label(QStringLiteral("Label3(0)"), QString(), this);
    Label3[0]->setAlignment(Qt::AlignCenter);
    placeTwips(Label3[0], 480, 720, 375, 180);
    Label3[0]->setCaption(QStringLiteral("用户"));

    Label2 = new toolkit::Label(QStringLiteral("Label2"), QString(), this);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    placeTwips(Label2, 480, 1200, 360, 180);
    Label2->setCaption(QStringLiteral("密码"));

    T1 = new toolkit::TextBox(QStringLiteral("T1"), this);
    T1->setFont(namedFont(QStringLiteral("宋体"), 12));
    placeTwips(T1, 960, 600, 2655, 495);

    T2 = new toolkit::TextBox(QStringLiteral("T2"), this);
    T2->setEchoMode(QLineEdit::Password);
    // The platform's own mask character differs between styles; this window shows "*".
    T2->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    // Characters go straight into the entry, never through a composing input method.
    T2->setAttribute(Qt::WA_InputMethodEnabled, false);
    placeTwips(T2, 960, 1080, 2655, 495);

    C1 = new toolkit::GraphicalButton(QStringLiteral("C1"), QStringLiteral("确定"), this);
    placeTwips(C1, 960, 1680, 975, 375);
    C3 = new toolkit::GraphicalButton(QStringLiteral("C3"), QStringLiteral("教师管理"), this);
    placeTwips(C3, 2160, 1680, 975, 375);
    C2 = new toolkit::GraphicalButton(QStringLiteral("C2"), QStringLiteral("退出"), this);
    placeTwips(C2, 960, 2160, 975, 375);
    C4 = new toolkit::GraphicalButton(QStringLiteral("C4"), QStringLiteral("学生查询"), this);
    placeTwips(C4, 2160, 2160, 975, 375);
    // None of the four buttons is a default or auto-default button.
    for (toolkit::GraphicalButton* button : {C1, C2, C3, C4}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    Label1 = new toolkit::Label(QStringLiteral("Label1"), QString(), this);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(namedFont(QStringLiteral("华文行楷"), 14.25, false, true));
    placeTwips(Label1, 960, 4440, 1725, 285);
    Label1->setCaption(QStringLiteral("制作人：Quenlo工作室"));

    // The entries start hidden; C3 reveals them and C4 hides them again.
    setEntriesVisible(false);
    toolkit::setFocusOrder({C1, C2, T2, T1, C3, C4});
    C1->setFocus();

    toolkit::onClick(C1, [this] { C1_Click(); });
    toolkit::onClick(C2, [this] { C2_Click(); });
    toolkit::onClick(C3, [this] { C3_Click(); });
    toolkit::onClick(C4, [this] { C4_Click(); });
    // guarded runs the inner lambda before returning, so capturing keyAscii by reference outlives
    // its use.
    T1->onKeyPress([this](int keyAscii) { toolkit::guarded([&] { T1_KeyPress(keyAscii); }); });
    T2->onKeyPress([this](int keyAscii) { toolkit::guarded([&] { T2_KeyPress(keyAscii); }); });

    applyWindowPictures(this);
}

void Form1::setEntriesVisible(bool visible)
{
    T1->setVisible(visible);
    T2->setVisible(visible);
    Label3[0]->setVisible(visible);
    Label2->setVisible(visible);
}

void Form1::C1_Click() { signInAttempt(); }

void Form1::C2_Click() { toolkit::endProgram(); }

void Form1::C3_Click() { setEntriesVisible(true); }

void Form1::C4_Click()
{
    setEntriesVisible(false);
    // The caption stays changed if this window is shown again later.
    Label3[1]->setCaption(QStringLiteral("欢迎登陆学生Tavisk"));
    // Hiding never ends the program, even though no window is visible until Form3 is shown.
    toolkit::hide(QStringLiteral("Form1"));
    toolkit::show(QStringLiteral("Form3"));
}

void Form1::T1_KeyPress(int keyAscii)
{
    if (keyAscii == kEnter)
        T2->setFocus();
}

void Form1::T2_KeyPress(int keyAscii)
{
    if (keyAscii == kEnter)
        signInAttempt();
}

void Form1::signInAttempt()
{
    ++m_signInAttempts;
    // When no account check is set, every attempt fails.
    if (m_accountCheck && m_accountCheck(T1->text(), T2->text())) {
        // Flags 32 give an OK button with the question icon.
        toolkit::msgBox(QStringLiteral("登陆成功"), 32, kPrompt);
        toolkit::hide(QStringLiteral("Form1"));
        toolkit::show(QStringLiteral("Form2"));
        return;
    }
    // Flags 33 give OK/Cancel with the question icon. The button pressed is not reported, so both
    // buttons continue the same way.
    toolkit::msgBox(QStringLiteral("账户或密码错误,请重新登陆"), 33, kPrompt);
    if (m_signInAttempts == kAttemptsBeforeRefusal) {
        // Flags 17 give OK/Cancel with the stop icon. The program then ends whichever button was
        // pressed.
        toolkit::msgBox(QStringLiteral("抱歉，被拒绝的权限"), 17, kPrompt);
        toolkit::endProgram();
    }
}

} // namespace windows
