#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // What the program keeps between sessions (the answers remembered per root) goes into a
    // folder of the tests' own, never into the account's.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
#ifdef Q_OS_WIN
    // Under Wine a test program that ran whole merges through the window may never finish
    // exiting once every test has passed; by now everything is said and nothing is left to write.
    std::fflush(nullptr);
    std::_Exit(status);
#endif
    return status;
}
