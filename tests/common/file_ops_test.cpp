#include "common/file_ops.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#include <winioctl.h>
#endif

using namespace testing_support;

namespace {

// A link to a folder, as the platform makes one: a symbolic link, or on Windows a junction (which
// needs no privilege). False when the file system makes none.
bool LinkFolder(const QString& target, const QString& link) {
#ifdef Q_OS_WIN
    if (!QDir().mkpath(link))
        return false;
    const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(link).utf16()),
                                      GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    // A mount point's reparse data: the NT name of the target, then its printed name.
    const std::wstring substitute = L"\\??\\" + QDir::toNativeSeparators(target).toStdWString();
    const std::wstring printed = QDir::toNativeSeparators(target).toStdWString();
    const USHORT substituteBytes = USHORT(substitute.size() * sizeof(wchar_t));
    const USHORT printedBytes = USHORT(printed.size() * sizeof(wchar_t));
    std::vector<char> buffer(8 + 8 + substituteBytes + 2 + printedBytes + 2);
    auto* header = reinterpret_cast<DWORD*>(buffer.data());
    header[0] = IO_REPARSE_TAG_MOUNT_POINT;
    reinterpret_cast<USHORT*>(buffer.data())[2] = USHORT(buffer.size() - 8);
    auto* offsets = reinterpret_cast<USHORT*>(buffer.data() + 8);
    offsets[0] = 0;
    offsets[1] = substituteBytes;
    offsets[2] = substituteBytes + 2;
    offsets[3] = printedBytes;
    memcpy(buffer.data() + 16, substitute.data(), substituteBytes);
    memcpy(buffer.data() + 16 + substituteBytes + 2, printed.data(), printedBytes);
    DWORD returned = 0;
    const bool made = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(), DWORD(buffer.size()), nullptr, 0,
                                      &returned, nullptr);
    CloseHandle(handle);
    return made && QFileInfo::exists(link + QStringLiteral("/kept.conf"));
#else
    return QFile::link(target, link);
#endif
}

// A previous result may hold a link to a folder elsewhere; removing the result removes the link and
// never reaches what it leads to.
TEST(RemoveTree, RemovesALinkToAFolderNotWhatItLeadsTo) {
    TTempRoot temp;
    const QString outside = temp.Path(QStringLiteral("outside"));
    WriteBytes(outside + QStringLiteral("/kept.conf"), "kept");
    WriteBytes(temp.Path(QStringLiteral("КудаНовые/Scada/Settings/map.conf")), "result");
    if (!LinkFolder(outside, temp.Path(QStringLiteral("КудаНовые/Scada/linked"))))
        GTEST_SKIP() << "no links to folders here (Wine makes none)";

    RemoveTree(temp.Path(QStringLiteral("КудаНовые")));

    EXPECT_FALSE(QFileInfo::exists(temp.Path(QStringLiteral("КудаНовые"))));
    EXPECT_EQ(ReadBytes(outside + QStringLiteral("/kept.conf")), QByteArray("kept"));
}

}  // namespace
