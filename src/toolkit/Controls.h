#pragma once
#include <QLabel>
#include <QLineEdit>
#include <functional>
#include <initializer_list>

namespace toolkit {

// A label that sizes itself to its caption (keeping its left and top) and lets the
// window's picture show around its text unless made opaque.
class Label : public QLabel {
    Q_OBJECT
public:
    Label(const QString& name, const QString& caption, QWidget* parent);
    void setCaption(const QString& caption);
    void setOpaque(bool opaque);
};

// A one-line text box without a length limit, with a key-press event that hands the character code
// (Enter is 13) to its handler before the box takes the key.
class TextBox : public QLineEdit {
    Q_OBJECT
public:
    TextBox(const QString& name, QWidget* parent);
    void onKeyPress(std::function<void(int keyAscii)> handler) { m_keyPress = std::move(handler); }
    // At most that many characters (code points) from the user; 0 for no limit.
    void setCharacterLimit(int characters) { m_limit = characters; }
    int characterLimit() const { return m_limit; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void(int)> m_keyPress;
    int m_limit = 0;
};

// Sets the order in which Tab visits the given controls; it wraps from the last to the first.
void setFocusOrder(const QList<QWidget*>& order);
inline void setFocusOrder(std::initializer_list<QWidget*> order) { setFocusOrder(QList<QWidget*>(order)); }

// Font names as the windows give them ("宋体", "隶书", "华文行楷") resolve to installed
// families with the glyphs they need; call once before any window is made.
void installFonts();
QFont namedFont(const QString& family, double pointSize, bool bold = false, bool italic = false);
// The installed family a named font resolves to.
QString resolvedFamily(const QString& family);

} // namespace toolkit
