#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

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
    // Under Wine a test program that ran whole merges through the window passes every test and
    // then hangs in the libraries' detach at exit (an ordinary exit or _Exit alike); by now
    // everything is said and nothing is left to write, so the process ends at once.
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), UINT(status));
#endif
    return status;
}
