#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>

// Markup text read as XML reads it, for the substitutions that must meet a value in every legal
// form: "127.0.0.1", '127.0.0.1' and "127.0.0.&#49;" are one host to XML, and so to the merge.

inline constexpr int kNoXmlChar = -1;  // no character of a value: markup, or a reference XML does not read

// Reads markup text (UTF-8) at Pos as XML reads it. A reference gives the character it stands
// for, and Length the bytes it takes (always more than one); any other byte gives itself and
// Length 1. A "<" opens markup and an unknown or malformed reference is not text: both give
// kNoXmlChar.
int XmlCharAt(QByteArrayView Text, qsizetype Pos, qsizetype* Length);

// Appends the UTF-8 form of a character (not a surrogate); returns the bytes appended.
int AppendUtf8Char(char* Out, char32_t Code);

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
// The text is UTF-8, and so are the pieces. Returns whether some value changed. Changes with an
// empty From, or one that is no Unicode text (a lone surrogate), are ignored.
bool XmlRewrite(QByteArrayView Text, const TXmlChanges& Changes, const TXmlPlaces& Places,
                const std::function<void(QByteArrayView)>& Put);

// Whether some stretch of the text (UTF-8) reads as Decoded, as XmlRewrite matches it.
bool XmlContains(QByteArrayView Text, QStringView Decoded);
