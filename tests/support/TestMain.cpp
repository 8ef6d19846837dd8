#include <gtest/gtest.h>

#include <QCoreApplication>
#ifdef VELQUIN_TEST_WIDGETS
#include <QApplication>
#elif defined(VELQUIN_TEST_GUI)
#include <QGuiApplication>
#endif

#ifdef VELQUIN_TEST_PRIVATE_NETWORK
#include "support/PrivateNetwork.h"
#endif

#include <csignal>
#include <cstdlib>
#include <memory>

int main(int argc, char **argv)
{
#ifdef VELQUIN_TEST_PRIVATE_NETWORK
    // Before any thread exists: everything this program starts stays on loopback. The tests that
    // need it fail with this reason when it could not be done.
    velquin::test::privateNetworkEntryProblem() = velquin::test::enterPrivateNetwork();
#endif
    // A peer that goes away must surface as an error, never end the test program.
    std::signal(SIGPIPE, SIG_IGN);
#ifdef VELQUIN_TEST_WIDGETS
    // Widget tests draw offscreen unless a test process was started for a display of its own.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
#elif defined(VELQUIN_TEST_GUI)
    // Painting tests need fonts and image formats, not widgets.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
