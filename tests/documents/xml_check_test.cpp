// The validator of well-formedness given a text in pieces, as the gluing gives it.

#include "documents/xml_check.h"

#include <gtest/gtest.h>

namespace {

std::optional<TXmlFault> ValidateInPieces(const QByteArray& Text, qsizetype Piece) {
    TXmlValidator validator;
    for (qsizetype at = 0; at < Text.size(); at += Piece)
        validator.Feed(QByteArrayView(Text).sliced(at, qMin(Piece, Text.size() - at)));
    return validator.Finish();
}

TEST(XmlValidator, PiecesGetTheVerdictOfTheWholeText) {
    const QByteArray texts[] = {
        "<a><b x=\"1\">т</b></a>",
        "\xEF\xBB\xBF<a/>",          // a mark left in decoded text
        "<a><b></a>",                // the fault falls inside a later piece
        "<a>\xD1",                   // a character cut at the end
        "<a x=\"<\"/>",
        "<a/><b/>",
        "",
        "<",
    };
    for (const QByteArray& text : texts) {
        const std::optional<TXmlFault> whole = FindXmlFault(text);
        for (const qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(5)}) {
            const std::optional<TXmlFault> pieces = ValidateInPieces(text, piece);
            ASSERT_EQ(pieces.has_value(), whole.has_value()) << text.toStdString() << " in pieces of " << piece;
            if (whole) {
                EXPECT_EQ(pieces->Reason, whole->Reason) << text.toStdString();
                EXPECT_EQ(pieces->Offset, whole->Offset) << text.toStdString() << " in pieces of " << piece;
            }
        }
    }
}

}  // namespace
