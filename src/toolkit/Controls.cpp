#include "Controls.h"

#include <QApplication>
#include <QFontInfo>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <fontconfig/fontconfig.h>
#include <limits>
#include <system_error>
#include <thread>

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

namespace {

// Walks a text's first characters (code points; a lone surrogate counts as one), at most count of
// them: how many it walked and over how many 16-bit units.
struct Walked {
    qsizetype characters;
    qsizetype units;
};
Walked walk(QStringView text, qsizetype count)
{
    Walked w{0, 0};
    for (; w.units < text.size() && w.characters < count; ++w.units, ++w.characters)
        if (text[w.units].isHighSurrogate() && w.units + 1 < text.size() && text[w.units + 1].isLowSurrogate())
            ++w.units;
    return w;
}

// Characters in a text.
qsizetype characters(QStringView text) { return walk(text, text.size()).characters; }

// The 16-bit units of a text's first characters.
qsizetype unitsOfFirst(QStringView text, qsizetype count) { return walk(text, count).units; }

} // namespace

class TextBox::Limit : public QValidator {
public:
    explicit Limit(TextBox* box) : QValidator(box), m_box(box) {}
    State validate(QString& input, int& pos) const override { return m_box->limitInput(input, pos); }

private:
    TextBox* m_box;
};

void TextBox::setCharacterLimit(int count)
{
    m_limit = count;
    if (m_limit > 0 && !validator()) {
        m_before = text();
        connect(this, &QLineEdit::textChanged, this, [this](const QString& t) { m_before = t; });
        setValidator(new Limit(this));
    }
}

// Runs inside each change of the text: a change that the user made and that brings the text beyond
// the limit keeps of what came in as many whole characters as there is room for.
QValidator::State TextBox::limitInput(QString& input, int& pos) const
{
    if (m_limit <= 0 || m_userInput == 0)
        return QValidator::Acceptable;
    const qsizetype now = characters(input);
    if (now <= m_limit || now <= characters(m_before))
        return QValidator::Acceptable; // within the limit, or shorter than before
    // What came in lies before the cursor, after what is left of the old text's start; what
    // follows the cursor is the old text's end.
    const QStringView in(input);
    const qsizetype tail = in.size() - pos;
    if (pos < 0 || tail > m_before.size() || !QStringView(m_before).endsWith(in.mid(pos)))
        return QValidator::Invalid;
    const qsizetype headRoom = std::min<qsizetype>(pos, m_before.size() - tail);
    qsizetype head = 0;
    while (head < headRoom && in[head] == m_before[head])
        ++head;
    if (head > 0 && in[head - 1].isHighSurrogate())
        --head; // not between the halves of a character
    const qsizetype room = m_limit - characters(in.left(head)) - characters(in.mid(pos));
    const QStringView came = in.mid(head, pos - head);
    const QString kept = came.left(unitsOfFirst(came, std::max<qsizetype>(room, 0))).toString();
    if (kept.isEmpty())
        return QValidator::Invalid;
    input = in.left(head).toString() + kept + in.mid(pos).toString();
    pos = int(head + kept.size());
    return QValidator::Acceptable;
}

bool TextBox::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::Drop:
    case QEvent::MouseButtonRelease: // pasting the selection
        break;
    default:
        return QLineEdit::event(event);
    }
    ++m_userInput;
    const QPointer<TextBox> self(this);
    const bool handled = QLineEdit::event(event);
    if (self)
        --m_userInput;
    return handled;
}

// Laying the text out in a new font loads the font's face, which for a large CJK font costs a
// window's opening several milliseconds; a box nobody sees yet waits with that until it is shown.
void TextBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange && !isVisible()) {
        m_fontPending = true;
        QWidget::changeEvent(event);
        return;
    }
    if (event->type() == QEvent::FontChange)
        m_fontPending = false;
    QLineEdit::changeEvent(event);
}

void TextBox::showEvent(QShowEvent* event)
{
    if (m_fontPending) {
        m_fontPending = false;
        QEvent fontChange(QEvent::FontChange);
        QLineEdit::changeEvent(&fontChange);
    }
    QLineEdit::showEvent(event);
}

void TextBox::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_limit <= 0) {
        QLineEdit::contextMenuEvent(event);
        return;
    }
    // The menu runs here, so that what its Paste brings in counts as the user's input.
    const QPointer<TextBox> self(this);
    const QPointer<QMenu> menu = createStandardContextMenu();
    if (!menu)
        return;
    ++m_userInput;
    menu->exec(event->globalPos());
    if (!self)
        return;
    --m_userInput;
    delete menu.data();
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

void startFontSetup()
{
    // Reading the configuration and the caches of the installed fonts takes milliseconds that
    // otherwise fall on the first label, after the application object is made. fontconfig keeps
    // one configuration: whoever comes second, this thread or the toolkit, takes the first's.
    try {
        std::thread([] { FcInit(); }).detach();
    } catch (const std::system_error&) {
    }
}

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
