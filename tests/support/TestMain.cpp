#include <gtest/gtest.h>

#include <QCoreApplication>

#include <csignal>

int main(int argc, char **argv)
{
    // A peer that goes away must surface as an error, never end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
