#pragma once

// Shared by the fuzz targets: files in a private temporary folder and checks that abort, so that
// libFuzzer keeps the input that broke a promise as a crash.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace fuzz_support {

// A path in this process's temporary folder (on a RAM disk when there is one).
QString TempPath(const QString& name);
void WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);

// Prints what failed and aborts.
[[noreturn]] void Fail(const char* what, const QString& detail = QString());

// The plain reference of a substitution in one pass: at each position the longest of Froms that
// starts there (the first in list order among equal ones) is replaced by Replacement(its index),
// and the scan goes on after it. Empty Froms are ignored.
QString ReplacedLongestFirst(const QString& text, const QStringList& froms, const std::function<QString(int)>& replacement);

// Splits an input at the first separator; without one, everything is the first part.
struct TParts {
    QByteArray First;
    QByteArray Second;
};
TParts Split(QByteArray data, const QByteArray& separator);

}  // namespace fuzz_support

#define FUZZ_CHECK(condition, detail) \
    do { \
        if (!(condition)) \
            ::fuzz_support::Fail(#condition, detail); \
    } while (false)
