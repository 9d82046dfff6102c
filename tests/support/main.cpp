#include <QApplication>
#include <gtest/gtest.h>
#include <toolkit/Controls.h>
#include <toolkit/Windows.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication qapp(argc, argv);
    toolkit::installFonts();
    // Ending the program would end the test run and pass it unseen: a test that expects
    // the end records it (testing_support::EndProgram), any other end fails the test.
    toolkit::setEndProgramHook([] { ADD_FAILURE() << "the program was ended"; });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
