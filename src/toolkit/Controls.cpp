#include "Controls.h"

#include <QApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <limits>

namespace toolkit {

Label::Label(const QString& name, const QString& caption, QWidget* parent)
    : QLabel(parent)
{
    setObjectName(name);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground, false);
    setFocusPolicy(Qt::NoFocus);
    setCaption(caption);
}

void Label::setCaption(const QString& caption)
{
    setText(caption);
    adjustSize();
}

void Label::setOpaque(bool opaque)
{
    setAutoFillBackground(opaque);
    if (opaque)
        setBackgroundRole(QPalette::Window);
}

TextBox::TextBox(const QString& name, QWidget* parent)
    : QLineEdit(parent)
{
    setObjectName(name);
    // A text box takes text of any length unless a limit is given.
    setMaxLength(std::numeric_limits<int>::max());
}

void TextBox::keyPressEvent(QKeyEvent* event)
{
    if (m_keyPress) {
        int code = 0;
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            code = 13;
        else if (!event->text().isEmpty())
            code = event->text().at(0).unicode();
        if (code != 0)
            m_keyPress(code);
    }
    QLineEdit::keyPressEvent(event);
}

void setFocusOrder(const QList<QWidget*>& order)
{
    QWidget* prev = nullptr;
    for (QWidget* w : order) {
        if (prev)
            QWidget::setTabOrder(prev, w);
        prev = w;
    }
}

namespace {
struct Substitute {
    const char* name;
    const char* family;
};
// Free families from Debian's fonts-noto-cjk, fonts-arphic-ukai and fonts-lxgw-wenkai.
constexpr Substitute kSubstitutes[] = {
    {"宋体", "Noto Serif CJK SC"},
    {"隶书", "AR PL UKai CN"},
    {"华文行楷", "LXGW WenKai"},
};
constexpr const char* kDefaultFamily = "Noto Sans CJK SC";
} // namespace

void installFonts()
{
    for (const auto& s : kSubstitutes)
        QFont::insertSubstitution(QString::fromUtf8(s.name), QString::fromUtf8(s.family));
    QFont base(QString::fromUtf8(kDefaultFamily), 9);
    QApplication::setFont(base);
}

QFont namedFont(const QString& family, double pointSize, bool bold, bool italic)
{
    QFont f(family);
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

QString resolvedFamily(const QString& family) { return QFontInfo(QFont(family)).family(); }

} // namespace toolkit
