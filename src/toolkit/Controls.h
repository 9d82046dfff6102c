#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QValidator>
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
    // At most that many characters (code points) come in from the user, by typing, pasting,
    // dropping or an input method; what comes in beyond is cut, never inside a character.
    // 0 for no limit. Like a Windows edit control's limit, it does not cut a text that the
    // program sets. (QLineEdit's own maxLength counts 16-bit units.)
    void setCharacterLimit(int characters);
    int characterLimit() const { return m_limit; }

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    class Limit;
    QValidator::State limitInput(QString& input, int& pos) const;

    std::function<void(int)> m_keyPress;
    int m_limit = 0;
    int m_userInput = 0;  // depth of the user's input being handled
    bool m_fontPending = false; // a font came while hidden; its text is laid out in it when shown
    QString m_before;     // the text before the change being validated
};

// Sets the order in which Tab visits the given controls; it wraps from the last to the first.
void setFocusOrder(const QList<QWidget*>& order);
inline void setFocusOrder(std::initializer_list<QWidget*> order) { setFocusOrder(QList<QWidget*>(order)); }

// Starts reading the system's font configuration on a thread of its own, so that the first
// window's fonts find it read. Call before the application object is made.
void startFontSetup();

// Font names as the windows give them ("宋体", "隶书", "华文行楷") resolve to installed
// families with the glyphs they need; call once before any window is made.
void installFonts();
QFont namedFont(const QString& family, double pointSize, bool bold = false, bool italic = false);
// The installed family a named font resolves to.
QString resolvedFamily(const QString& family);

} // namespace toolkit
