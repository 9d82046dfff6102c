#include "Pictures.h"

namespace assets {

QPixmap picture(const QString&) { return QPixmap(); }

QIcon applicationIcon() { return QIcon(); }

} // namespace assets
