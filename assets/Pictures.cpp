#include "Pictures.h"

#include <QFile>
#include <QHash>
#include <QImage>

// The resource lives in a static library: register it before the first read.
static void registerPictures()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(pictures);
        return true;
    }();
    (void)done;
}

namespace assets {

namespace {
struct Decoded {
    QHash<QString, QPixmap> byName;
    QStringList order;
};

// Never destroyed: pixmaps must not outlive the application's teardown in a static destructor.
Decoded& decoded()
{
    static auto* d = new Decoded;
    return *d;
}
} // namespace

QByteArray encodedPicture(const QString& name)
{
    registerPictures();
    QFile f(QStringLiteral(":/pictures/") + name);
    if (name.isEmpty() || !f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QPixmap picture(const QString& name)
{
    Decoded& d = decoded();
    const auto it = d.byName.constFind(name);
    if (it != d.byName.constEnd())
        return *it;
    const QByteArray bytes = encodedPicture(name);
    if (bytes.isEmpty())
        return {};
    QPixmap pixmap = QPixmap::fromImage(QImage::fromData(bytes));
    d.byName.insert(name, pixmap);
    d.order.append(name);
    return pixmap;
}

QStringList decodedPictures() { return decoded().order; }

QIcon applicationIcon()
{
    static const QIcon* icon = new QIcon(picture(QStringLiteral("icon")));
    return *icon;
}

} // namespace assets
