#include <gtest/gtest.h>

#include <QCoreApplication>
#ifdef VELQUIN_TEST_WIDGETS
#include <QApplication>
#endif

#include <csignal>
#include <cstdlib>
#include <memory>

int main(int argc, char **argv)
{
    // A peer that goes away must surface as an error, never end the test program.
    std::signal(SIGPIPE, SIG_IGN);
#ifdef VELQUIN_TEST_WIDGETS
    // Widget tests draw offscreen unless a test process was started for a display of its own.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
