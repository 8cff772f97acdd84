// The batch program in a Windows console: a Russian cmd.exe uses code page 866 (or 1251), in which
// UTF-8 bytes come out as garbage, so the program writes to a console in UTF-16. Redirected, its
// output stays UTF-8 (the other tests read it that way).

#include "test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace testing_support;

namespace {

#ifdef Q_OS_WIN
// The text of a console's screen buffer, a line per row, blanks at the right cut off.
QStringList ScreenLines(HANDLE console) {
    // Gives an empty list when the handle's buffer can't be queried, so the checks on expected
    // lines then fail instead of reading rows of an unknown width.
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console, &info))
        return {};
    QStringList lines;
    std::wstring row(info.dwSize.X, L' ');
    // Rows below the cursor are left out: the buffer is 2000 rows high, and the program's output
    // ends where the cursor stands.
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        DWORD read = 0;
        ReadConsoleOutputCharacterW(console, row.data(), info.dwSize.X, COORD{0, y}, &read);
        // Only the first read characters count, since the row buffer is reused and has no
        // terminator of its own. trimmed() takes blanks off both ends, so an expected line is
        // given without indent.
        lines << QString::fromWCharArray(row.data(), read).trimmed();
    }
    return lines;
}
#endif

TEST(WindowsConsole, TheProtocolReadsRightInARussianConsole) {
#ifndef Q_OS_WIN
    GTEST_SKIP() << "a Windows console only";
#else
    TTempRoot temp;
    CopyFolder(QStringLiteral(LUVERT_EXAMPLES_DIR "/Настройки"), temp.Path(QStringLiteral("Настройки")));
    const QString root = QDir::toNativeSeparators(temp.Path(QStringLiteral("Настройки")));

    // A process can be attached to one console at a time, and AllocConsole fails while it still
    // has one.
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    // A failed ASSERT and GTEST_SKIP both return from the test at once; the destructor lets the
    // console go on those paths too.
    struct TFree {
        ~TFree() { FreeConsole(); }
    } freeConsole;
    // The handle must be inheritable, and CreateProcessW must be told to pass handles on, or the
    // child could not write to it.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherit, OPEN_EXISTING, 0, nullptr);
    DWORD written = 0;
    if (console == INVALID_HANDLE_VALUE || !WriteConsoleW(console, L"\n", 1, &written, nullptr))
        GTEST_SKIP() << "no console to write to here (Wine gives one only with a display)";
    SetConsoleOutputCP(866);
    // The checks compare whole rows, so a message with the long temporary path must not wrap at
    // 400 columns.
    SetConsoleScreenBufferSize(console, COORD{400, 2000});

    // CreateProcessW may write into its command line, hence a QString of its own and not a
    // literal.
    QString command = QStringLiteral("\"%1\" \"%2\"").arg(QDir::toNativeSeparators(QStringLiteral(LUVERT_CLI_PATH)), root);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = console;
    startup.hStdError = console;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(command.data()), nullptr, nullptr, TRUE, 0,
                               nullptr, nullptr, &startup, &process));
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 120000), WAIT_OBJECT_0);
    // Starts as a failure, so an exit code that can't be fetched doesn't pass for success.
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    const QStringList screen = ScreenLines(console);
    CloseHandle(console);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(GetConsoleOutputCP(), 866u) << "the person's console is left as it was";
    EXPECT_TRUE(screen.contains(QStringLiteral("Проверка настроек..."))) << screen.join(u'\n').toStdString();
    EXPECT_TRUE(screen.contains(QStringLiteral("Копируем настройки [КУДА] в папку: ") + root + QStringLiteral("\\КудаНовые\\")))
        << screen.join(u'\n').toStdString();
    EXPECT_TRUE(screen.contains(QStringLiteral("Успешно завершено"))) << screen.join(u'\n').toStdString();
    EXPECT_TRUE(screen.contains(QStringLiteral("Создана новая папка конфигурации: КудаНовые\\"))) << screen.join(u'\n').toStdString();
#endif
}

}  // namespace
