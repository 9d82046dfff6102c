#include "Startup.h"

#include "buildconfig.h"

#include <QApplication>
#include <toolkit/Controls.h>

namespace app {

int run(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    toolkit::installFonts();
    return 0;
}

} // namespace app
