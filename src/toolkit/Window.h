#pragma once
#include <QPixmap>
#include <QWidget>

namespace toolkit {

// A top-level window of the program. Its object name is the name it is known by.
class Window : public QWidget {
    Q_OBJECT
public:
    explicit Window(const QString& name);

    // Places and sizes the client area, in twips from the screen's top-left corner.
    void setClientGeometryTwips(int left, int top, int width, int height);

    // Drawn at its own pixel size from the client area's top-left corner, never scaled.
    void setBackgroundPicture(const QPixmap& picture);
    const QPixmap& backgroundPicture() const { return m_background; }

    // Asked before the window is unloaded; false keeps it loaded (a row could not be written).
    virtual bool queryUnload() { return true; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPixmap m_background;
};

} // namespace toolkit
