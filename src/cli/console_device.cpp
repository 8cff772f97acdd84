/*
 * Sends UTF-8 text to a stream, or as UTF-16 to a Windows console. The constructor picks the route
 * once, and writeData follows it for every write.
 */
#include "cli/console_device.h"

#include <algorithm>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

TConsoleDevice::TConsoleDevice(FILE* stream) : FStream(stream) {
#ifdef Q_OS_WIN
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    // GetConsoleMode fails for a file or a pipe, which leaves FConsole null and selects the byte
    // route.
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode))
        FConsole = handle;
    else
        _setmode(_fileno(stream), _O_BINARY);  // no "\r" added before "\n"
#endif
    // Unbuffered, so QIODevice holds no text back from writeData.
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 TConsoleDevice::writeData(const char* data, qint64 size) {
#ifdef Q_OS_WIN
    if (FConsole != nullptr) {
        // The decoder keeps a character cut between two writes for the next one.
        QString text = FDecoder.decode(QByteArrayView(data, size));
        const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
        qsizetype left = text.size();
        while (left > 0) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<qsizetype>(left, 16384));
            if (!WriteConsoleW(FConsole, wide, chunk, &written, nullptr) || written == 0)
                return -1;
            wide += written;
            left -= written;
        }
        // The caller counts bytes, so the result is the UTF-8 size, not the number of UTF-16 units
        // written.
        return size;
    }
#endif
    if (std::fwrite(data, 1, static_cast<size_t>(size), FStream) != static_cast<size_t>(size))
        return -1;
    std::fflush(FStream);
    return size;
}
