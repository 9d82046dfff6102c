/*
 * A push button whose face is a picture: the style draws only the bevel, then the picture is drawn
 * clipped to the area inside the frame, with the caption centred over it and a focus rectangle on
 * top. The setters store a pixmap and repaint. While the button is held down, the down picture is
 * shown if one is set.
 */
#include "GraphicalButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace toolkit {

GraphicalButton::GraphicalButton(const QString& name, const QString& caption, QWidget* parent)
    : QPushButton(caption, parent)
{
    setObjectName(name);
    // Neither auto-default nor default, so the button does not become the window's default button.
    setAutoDefault(false);
    setDefault(false);
}

void GraphicalButton::setPicture(const QPixmap& picture)
{
    m_picture = picture;
    update();
}

void GraphicalButton::setDownPicture(const QPixmap& picture)
{
    m_downPicture = picture;
    update();
}

const QPixmap& GraphicalButton::shownPicture() const
{
    // Without a down picture, the normal picture stays while pressed.
    if (isDown() && !m_downPicture.isNull())
        return m_downPicture;
    return m_picture;
}

void GraphicalButton::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // Cleared so the style paints a bare bevel; caption and picture are drawn over it below.
    opt.text.clear();
    opt.icon = QIcon();
    p.drawControl(QStyle::CE_PushButtonBevel, opt);

    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, this);
    const QRect face = rect().adjusted(frame, frame, -frame, -frame);
    const QPixmap& pic = shownPicture();
    if (!pic.isNull()) {
        p.save();
        p.setClipRect(face);
        p.drawPixmap(face.topLeft(), pic);
        p.restore();
    }

    QRect textRect = face;
    if (isDown())
        textRect.translate(1, 1);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic, text());

    if (hasFocus()) {
        QStyleOptionFocusRect fr;
        fr.initFrom(this);
        fr.rect = face.adjusted(1, 1, -1, -1);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, fr);
    }
}

} // namespace toolkit
