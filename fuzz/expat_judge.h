#pragma once

// A second judge of well-formedness for the fuzz targets: expat, a conforming XML 1.0 parser that
// shares no code with libxml2, which the program asks. Whatever the program accepts, expat must
// accept; whatever it refuses as not well-formed, expat must refuse.

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace fuzz_support {

struct TExpatFault {
    qsizetype Offset = 0;  // in bytes of the UTF-8 text given
    QString Reason;
};

// Expat's verdict on a document given as UTF-8 without its byte-order mark; the encoding its
// declaration names is ignored. Entity declarations and references to entities other than the
// predefined five are refused, as the program refuses them. Empty when well-formed.
std::optional<TExpatFault> ExpatFault(QByteArrayView Utf8);

// Whether a refusal of the program says that a text breaks the rules of XML, rather than that it
// has the wrong root, is nested too deep, holds a wrong number or cannot be decoded.
bool IsWellFormednessError(const QString& Message);

// Compares the program's verdict on a file (accepted: no refusal) with expat's verdict on the
// same text, decoded as the program decodes it; aborts when they differ. A refusal for another
// reason than well-formedness, or a file that does not decode, is not compared.
void CheckXmlVerdict(const QString& File, const std::optional<QString>& Refusal, const char* What);

}  // namespace fuzz_support
