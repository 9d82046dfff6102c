#pragma once
#include <QPixmap>
#include <QPushButton>

namespace toolkit {

// A command button that shows a picture behind its caption, at the picture's own
// pixel size and clipped to the face, and optionally a second picture while held down.
// A "&" in the caption marks the access key (Alt+letter), shown underlined.
class GraphicalButton : public QPushButton {
    Q_OBJECT
public:
    GraphicalButton(const QString& name, const QString& caption, QWidget* parent);

    void setPicture(const QPixmap& picture);
    void setDownPicture(const QPixmap& picture);
    const QPixmap& picture() const { return m_picture; }
    const QPixmap& downPicture() const { return m_downPicture; }
    // The picture the face shows now.
    const QPixmap& shownPicture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
    QPixmap m_downPicture;
};

} // namespace toolkit
