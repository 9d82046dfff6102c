#include "Guard.h"

#include "Failure.h"
#include "MessageBox.h"
#include "MousePointer.h"

#include <QAbstractButton>

namespace toolkit {

void guarded(const std::function<void()>& handler)
{
    QString failure;
    try {
        handler();
        // An action that set the hourglass and ended without a reposition (one that failed and
        // reported it itself, for one) must not leave it behind.
        setMousePointer(Pointer::Default);
        return;
    } catch (const Failure& f) {
        failure = f.text();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("未知错误");
    }
    setMousePointer(Pointer::Default);
    msgBox(failure, 16);
}

void onClick(QAbstractButton* button, std::function<void()> handler)
{
    QObject::connect(button, &QAbstractButton::clicked, button, [h = std::move(handler)] { guarded(h); });
}

} // namespace toolkit
