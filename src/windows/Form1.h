#pragma once
#include <functional>
#include <toolkit/Window.h>

namespace toolkit {
class GraphicalButton;
class Label;
class TextBox;
} // namespace toolkit

namespace windows {

// The sign-in and main-menu window.
class Form1 : public toolkit::Window {
    Q_OBJECT
public:
    // Compares the texts of the two entries, as they hold them, with the teacher account.
    using AccountCheck = std::function<bool(const QString& user, const QString& password)>;

    explicit Form1(AccountCheck accountCheck);

private:
    void C1_Click();
    void C2_Click();
    void C3_Click();
    void C4_Click();
    void T1_KeyPress(int keyAscii);
    void T2_KeyPress(int keyAscii);
    void signInAttempt();
    void setEntriesVisible(bool visible);

    AccountCheck m_accountCheck;
    qint16 m_signInAttempts = 0;

    toolkit::Label* Label3[2] = {};
    toolkit::Label* Label2 = nullptr;
    toolkit::TextBox* T1 = nullptr;
    toolkit::TextBox* T2 = nullptr;
    toolkit::GraphicalButton* C1 = nullptr;
    toolkit::GraphicalButton* C2 = nullptr;
    toolkit::GraphicalButton* C3 = nullptr;
    toolkit::GraphicalButton* C4 = nullptr;
    toolkit::Label* Label1 = nullptr;
};

} // namespace windows
