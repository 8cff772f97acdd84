#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// Well-formedness as XML 1.0 defines it. The document model (pugixml) is fast because it is
// lenient: it takes "<" in attribute values, repeated attributes, undefined entities, control
// characters and more, all of which the SCADA's own parser refuses. So every document is judged
// first by libxml2, a conforming parser, streamed over the text without building a tree.
//
// Two things XML allows are refused as well, since the document model cannot keep their meaning:
// entity declarations (<!ENTITY ...>) and references to entities other than the five predefined
// ones, which a document with an external DTD may otherwise leave undeclared.

// Where a document breaks the rules and why.
struct TXmlFault {
    qsizetype Offset = 0;  // in bytes of the UTF-8 text: where the parser stopped
    QString Reason;        // in Russian, for the protocol
};

// Judges a document given as UTF-8 (without a byte-order mark); any encoding its declaration names
// is ignored, since the text is already decoded. Returns the first fault, none when well-formed.
// RootName, when given, receives the name of the root element.
std::optional<TXmlFault> FindXmlFault(QByteArrayView Utf8, QByteArray* RootName = nullptr);

// The line and column (both from 1) of a byte offset into UTF-8 text, as an editor counts them:
// CR LF, CR and LF each end a line, and a column is one character.
struct TTextPosition {
    qsizetype Line = 1;
    qsizetype Column = 1;
};
TTextPosition PositionAt(QByteArrayView Utf8, qsizetype Offset);
