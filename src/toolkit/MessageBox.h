#pragma once
#include <QMessageBox>
#include <QString>
#include <functional>

namespace toolkit {

// The title shown by message boxes that set none.
QString applicationTitle();

struct MessageBoxRecord {
    QString prompt;
    int flags = 0;
    QString title;      // as given; empty when none was given
    QString shownTitle; // what the title bar shows
};

// What Windows message-box flags ask for: the low nibble picks the buttons
// (0 OK, 1 OK/Cancel, 2 Abort/Retry/Ignore, 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel),
// the next one the icon (16 stop, 32 question, 48 exclamation, 64 information).
struct MessageBoxLook {
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
};
MessageBoxLook messageBoxLook(int flags);

// A message box as messageBoxLook gives it by its flags.
// Modal to the whole program; which button closed it is not reported.
void msgBox(const QString& prompt, int flags = 0, const QString& title = QString());

// While a hook is set, boxes are handed to it instead of being shown, and close at once.
using MessageBoxHook = std::function<void(const MessageBoxRecord&)>;
void setMessageBoxHook(MessageBoxHook hook);

} // namespace toolkit
