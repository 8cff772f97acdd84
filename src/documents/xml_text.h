#pragma once

#include <QString>
#include <QStringView>

// Markup text read as XML reads it, for the substitutions that must meet a value in every legal
// form: "127.0.0.1", '127.0.0.1' and "127.0.0.&#49;" are one host to XML, and so to the merge.

inline constexpr int kNoXmlChar = -1;  // no character of a value: markup, or a reference XML does not read

// Reads one character of markup text at Pos as XML reads it: a reference or a plain unit; Length
// gets the units it takes. A "<" opens markup and an unknown or malformed reference is not text:
// both give kNoXmlChar. A reference beyond the BMP gives its high surrogate and leaves the low one
// in Pending, for the next call.
int XmlCharAt(QStringView Text, qsizetype Pos, qsizetype* Length, char16_t* Pending);

// The end of the stretch that begins at Pos and reads as Decoded; -1 when it reads otherwise.
// A raw quote never matches: in a tag it ends a value.
qsizetype XmlMatchAt(QStringView Text, qsizetype Pos, QStringView Decoded);

// Whether some stretch of the text reads as Decoded.
bool XmlContains(QStringView Text, QStringView Decoded);

// The text with every stretch that reads as Decoded replaced by To, written as it is: To must
// read as itself wherever it lands. Returns false, leaving Result alone, when nothing is replaced.
bool XmlReplace(QStringView Text, QStringView Decoded, QStringView To, QString& Result);

// The text with every attribute value that reads exactly as Decoded replaced by To (escaped for
// an attribute), each in its own quotes. Comments, instructions and CDATA sections are no
// attributes. The text is well-formed XML. Returns false, leaving Result alone, when nothing is
// replaced.
bool XmlReplaceAttributeValues(QStringView Text, QStringView Decoded, QStringView To, QString& Result);
