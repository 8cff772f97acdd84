#pragma once

#include <QIODevice>
#include <QStringDecoder>

#include <cstdio>

// Standard output or error as the person reads it. Redirected to a file or a pipe, the bytes are
// UTF-8 with "\n" line ends on every platform, so that a saved protocol is the same file everywhere.
// On a Windows console the text goes out as UTF-16 through the console itself: a Russian cmd.exe
// shows it right whatever its code page (866 or 1251), which UTF-8 bytes would not be.
class TConsoleDevice : public QIODevice {
public:
    explicit TConsoleDevice(FILE* stream);

    bool isSequential() const override { return true; }
    // True when the text goes to a console as UTF-16 rather than as UTF-8 bytes.
    bool WritesToConsole() const { return FConsole != nullptr; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    FILE* FStream;
    void* FConsole = nullptr;  // the console's handle, on Windows, when the stream is one
    QStringDecoder FDecoder{QStringDecoder::Utf8};
};
