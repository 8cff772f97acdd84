#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>

// Markup text read as XML reads it, for the substitutions that must meet a value in every legal
// form: "127.0.0.1", '127.0.0.1' and "127.0.0.&#49;" are one host to XML, and so to the merge.

inline constexpr int kNoXmlChar = -1;  // no character of a value: markup, or a reference XML does not read

// Reads one character of markup text at Pos as XML reads it: a reference or a plain unit; Length
// gets the units it takes. A "<" opens markup and an unknown or malformed reference is not text:
// both give kNoXmlChar. A reference beyond the BMP gives its high surrogate and leaves the low one
// in Pending, for the next call.
int XmlCharAt(QStringView Text, qsizetype Pos, qsizetype* Length, char16_t* Pending);

// One value a rewrite changes: From and To as XML reads them.
struct TXmlChange {
    QString From;
    QString To;
};
using TXmlChanges = QList<TXmlChange>;

// Where a rewrite looks for the values it changes.
struct TXmlPlaces {
    // Any stretch of the text, markup and all (a tag's prefix in element text, a name inside an
    // attribute value); else only whole attribute values, outside comments, instructions and
    // CDATA sections.
    bool WholeAttributeValues = false;
    QString AttributeName;  // with WholeAttributeValues: only that attribute's values; empty: any
};

// The text with the values changed, in one pass, as pieces handed to Put in order:
//   - a value is matched as XML reads it: each character also matches a reference that stands for
//     it (&quot;, &#34;, &#x22;, ...); in a tag a raw quote ends a value and is never part of one;
//   - where several start at one place the longest wins, the first of equal ones; the scan goes
//     on after it, so a value put in is never searched again;
//   - a value put in is written the usual way (escaped as element text) where the old one stood
//     the usual way and the new one reads so there; otherwise every special character is a
//     reference, which reads the same in element text and in attribute values. A whole
//     attribute value is escaped for its quotes.
// Returns whether some value changed. Changes with an empty From are ignored.
bool XmlRewrite(QStringView Text, const TXmlChanges& Changes, const TXmlPlaces& Places,
                const std::function<void(QStringView)>& Put);

// Whether some stretch of the text reads as Decoded, as XmlRewrite matches it.
bool XmlContains(QStringView Text, QStringView Decoded);
