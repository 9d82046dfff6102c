#include <QApplication>
#include <gtest/gtest.h>
#include <toolkit/Controls.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication qapp(argc, argv);
    // Tests hide and show windows freely; the registry must not end the run.
    QApplication::setQuitOnLastWindowClosed(false);
    toolkit::installFonts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
