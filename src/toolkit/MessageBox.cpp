/*
 * Turns Windows-style message-box flags into a QMessageBox and shows it modally, or hands it to
 * the hook when one is set. The flags are split by masks: the low nibble picks the buttons and the
 * next nibble picks the icon.
 */
#include "MessageBox.h"

#include <QMessageBox>

namespace toolkit {

namespace {
// A function-local static, so the hook exists before its first use whatever the order of static
// initialization.
MessageBoxHook& hook()
{
    static MessageBoxHook h;
    return h;
}

// For example, 33 gives 1 (OK/Cancel) and 32 (question). A low nibble outside 1 to 5 falls back to
// OK alone.
QMessageBox::StandardButtons buttonsFor(int flags)
{
    switch (flags & 0x0F) {
    case 1: return QMessageBox::Ok | QMessageBox::Cancel;
    case 2: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case 3: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case 4: return QMessageBox::Yes | QMessageBox::No;
    case 5: return QMessageBox::Retry | QMessageBox::Cancel;
    default: return QMessageBox::Ok;
    }
}

QMessageBox::Icon iconFor(int flags)
{
    switch (flags & 0xF0) {
    case 16: return QMessageBox::Critical;
    case 32: return QMessageBox::Question;
    case 48: return QMessageBox::Warning;
    case 64: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}
} // namespace

MessageBoxLook messageBoxLook(int flags) { return {iconFor(flags), buttonsFor(flags)}; }

QString applicationTitle() { return QStringLiteral("学生成绩管理"); }

void setMessageBoxHook(MessageBoxHook h) { hook() = std::move(h); }

void msgBox(const QString& prompt, int flags, const QString& title)
{
    const QString shown = title.isEmpty() ? applicationTitle() : title;
    // The hook is given both the title as passed and the title that would have been shown.
    if (hook()) {
        hook()(MessageBoxRecord{prompt, flags, title, shown});
        return;
    }
    const MessageBoxLook look = messageBoxLook(flags);
    QMessageBox box(look.icon, shown, prompt, look.buttons);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace toolkit
