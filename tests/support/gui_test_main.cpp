#include "gui/remembered_answers.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// The folder of the answers the program remembers per settings root.
QString RememberedAnswersFolder() {
    return QFileInfo(remembered::FileFor(QStringLiteral("."))).path();
}

// Every test starts with nothing remembered: what one test's runs left is not another's to see.
class TForgetRememberedAnswers : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { QDir(RememberedAnswersFolder()).removeRecursively(); }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // What the program keeps between sessions (the answers remembered per root) goes into the
    // test folders Qt keeps apart from the account's own, on every platform; each test program
    // has one of its own, since ctest runs several side by side.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("luvert-merge-tests-%1").arg(QCoreApplication::applicationPid()));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TForgetRememberedAnswers);
    const int status = RUN_ALL_TESTS();
    QDir(data).removeRecursively();
#ifdef Q_OS_WIN
    // Under Wine a test program that ran whole merges through the window passes every test and
    // then hangs in the libraries' detach at exit (an ordinary exit or _Exit alike); by now
    // everything is said and nothing is left to write, so the process ends at once.
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), UINT(status));
#endif
    return status;
}
