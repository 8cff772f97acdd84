#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

// Well-formedness as XML 1.0 defines it. The document model (pugixml) is fast because it is
// lenient: it takes "<" in attribute values, repeated attributes, undefined entities, control
// characters and more, all of which the SCADA's own parser refuses. So every document is validated
// first by libxml2, a conforming parser, streamed over the text without building a tree.
//
// Two things XML allows are refused as well, since the document model cannot keep their meaning:
// entity declarations (<!ENTITY ...>) and references to entities other than the five predefined
// ones, which a document with an external DTD may otherwise leave undeclared.

// Deeper than any settings file. pugixml frees a removed subtree recursively and the map's views
// are listed recursively: a document nested without limit would exhaust the stack. An element
// this many levels down, the root being the first, is the deepest a document may hold.
inline constexpr int kMaxElementDepth = 256;

// Where a document breaks the rules and why.
struct TXmlFault {
    qsizetype Offset = 0;  // in bytes of the UTF-8 text: where the parser stopped
    QString Reason;        // in Russian, for the protocol
};

// What a validator meets on its way through a document, for a check of the document's structure
// that needs no tree. Names and values are UTF-8, with references replaced, valid for the call.
class IXmlEvents {
public:
    virtual ~IXmlEvents() = default;
    // Attributes: name, value, name, value, ..., then null (or null for none). Returns what is wrong
    // with the structure here, which ends the validation at this place as a fault; empty when nothing is.
    virtual QString StartElement(const char* Name, const char* const* Attributes) = 0;
    virtual void EndElement() = 0;
    // Character data of an element, a piece at a time (CDATA sections too).
    virtual void Characters(const char* Chars, int Length) = 0;
};

// Validates a document given as UTF-8 piece by piece, so that a text made of parts is validated without
// being held whole. Any encoding the declaration names is ignored, since the text is decoded.
class TXmlValidator {
public:
    explicit TXmlValidator(IXmlEvents* Events = nullptr);
    ~TXmlValidator();
    TXmlValidator(const TXmlValidator&) = delete;
    TXmlValidator& operator=(const TXmlValidator&) = delete;

    // The next piece; a piece may end inside a character. False once a fault is found: the rest
    // need not be given.
    bool Feed(QByteArrayView Utf8);
    // The next piece given as decoded text: fed as UTF-8 a part at a time, never converted whole.
    bool FeedText(QStringView Decoded);
    // The end of the text: the first fault, none when the document is well-formed.
    std::optional<TXmlFault> Finish();

    // The name of the root element, once the validator has met it.
    const QByteArray& RootName() const;

    struct TValidatorState;  // the parser's callbacks reach it

private:
    std::unique_ptr<TValidatorState> F;
};

// Validates a whole document given as UTF-8 (without a byte-order mark), as TXmlValidator does. Returns
// the first fault, none when well-formed. RootName, when given, receives the name of the root element.
std::optional<TXmlFault> FindXmlFault(QByteArrayView Utf8, QByteArray* RootName = nullptr);

// The line and column (both from 1) of a byte offset into UTF-8 text, as an editor counts them:
// CR LF, CR and LF each end a line, and a column is one character.
struct TTextPosition {
    qsizetype Line = 1;
    qsizetype Column = 1;
};
TTextPosition PositionAt(QByteArrayView Utf8, qsizetype Offset);

// The message of a fault in a file, as every loader gives it.
QString XmlFaultMessage(const QString& FileName, const TTextPosition& At, const QString& Reason);
