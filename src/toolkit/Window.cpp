/*
 * Gives each top-level window its registry name, twips placement and an unscaled background
 * picture. It routes the frame's close button through the registry's unload.
 */
#include "Window.h"

#include "Twips.h"
#include "Windows.h"

#include <QCloseEvent>
#include <QPainter>

namespace toolkit {

Window::Window(const QString& name)
    : QWidget(nullptr)
{
    setObjectName(name);
    // Closing never deletes the window. Only unload destroys it, and only after queryUnload
    // agrees.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void Window::setClientGeometryTwips(int left, int top, int width, int height)
{
    setGeometry(twipsRect(left, top, width, height));
}

void Window::setBackgroundPicture(const QPixmap& picture)
{
    m_background = picture;
    update();
}

void Window::paintEvent(QPaintEvent*)
{
    if (m_background.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(QPoint(0, 0), m_background);
}

void Window::closeEvent(QCloseEvent* event)
{
    // The frame's close button unloads the window; the registry decides whether it goes.
    event->ignore();
    unload(objectName());
}

} // namespace toolkit
