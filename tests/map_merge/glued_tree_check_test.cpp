// The check of a glued map's tree, made on the way as the validator reads the glued text.

#include "documents/xml_check.h"
#include "map_merge/glued_tree_check.h"

#include <gtest/gtest.h>

namespace {

// The validator's reason, or the tree's; empty when the map passes. Fed in small pieces, as the
// gluing feeds its parts.
QString Verdict(const QByteArray& Text, int ViewIndex, const QString& ViewID, bool AddSubView) {
    TGluedTreeCheck tree(ViewIndex, ViewID, AddSubView);
    TXmlValidator validator(&tree);
    for (qsizetype at = 0; at < Text.size(); at += 7)
        validator.Feed(QByteArrayView(Text).sliced(at, qMin<qsizetype>(7, Text.size() - at)));
    if (const std::optional<TXmlFault> fault = validator.Finish())
        return fault->Reason;
    return tree.Fault();
}

struct TCase {
    const char* Name;
    QByteArray Text;
    int ViewIndex;
    bool AddSubView;
    const char16_t* Expected;  // a part of the fault; empty when the map passes
};

QByteArray Deep(int Levels) {
    return "<Configuration><Container id=\"R\">" + QByteArray("<g>").repeated(Levels) +
           QByteArray("</g>").repeated(Levels) + "</Container></Configuration>";
}

TEST(GluedTreeCheck, FindsWhatTheGluingCannotHaveMeant) {
    const QByteArray linked = "<Configuration><Container id=\"R\"><Container id=\"A\">"
                              "<Object><AttachedView>S</AttachedView></Object><Container id=\"S\"/>"
                              "<Container id=\"B\"/></Container></Container></Configuration>";
    const TCase cases[] = {
        {"link and view in the chosen view", linked, 1, true, u""},
        {"the root view chosen without a link", linked, 0, false, u""},
        {"the place holds another view", linked, 3, true, u"не на своём месте"},
        {"a place past the views", linked, 9, false, u"не на своём месте"},
        {"two root views", "<Configuration><Container id=\"R\"/><Container id=\"A\"/></Configuration>", 0, false,
         u"в карте 2 корневых видов вместо одного"},
        {"another root element", "<Map><Container id=\"R\"><Container id=\"A\"/></Container></Map>", 1, false,
         u"корневой элемент «Map»"},
        // A Container inside an object is no view: the view after it keeps its place in the list.
        {"a container inside an object", "<Configuration><Container id=\"R\"><Object><Container id=\"X\"/></Object>"
         "<Container id=\"A\"/></Container></Configuration>", 1, false, u""},
        {"the link missing", "<Configuration><Container id=\"R\"><Container id=\"A\"><Container id=\"S\"/>"
         "</Container></Container></Configuration>", 1, true, u"нет объекта-ссылки"},
        {"the link leads elsewhere", "<Configuration><Container id=\"R\"><Container id=\"A\"><Object>"
         "<AttachedView>T</AttachedView></Object><Container id=\"S\"/></Container></Container></Configuration>", 1, true,
         u"нет объекта-ссылки"},
        {"the link's target as XML reads it", "<Configuration><Container id=\"R\"><Container id=\"A\"><Object>"
         "<AttachedView>&#83;</AttachedView></Object><Container id=\"&#x53;\"/></Container></Container></Configuration>",
         1, true, u""},
        {"nested as deep as a loader takes", Deep(254), 0, false, u""},
        {"nested deeper than a loader takes", Deep(255), 0, false, u"элементы вложены глубже 256 уровней"},
    };
    for (const TCase& c : cases) {
        const QString expected = QString::fromUtf16(c.Expected);
        const QString id = c.ViewIndex == 0 ? QStringLiteral("R") : QStringLiteral("A");
        const QString verdict = Verdict(c.Text, c.ViewIndex, id, c.AddSubView);
        if (expected.isEmpty())
            EXPECT_EQ(verdict, QString()) << c.Name;
        else
            EXPECT_TRUE(verdict.contains(expected)) << c.Name << ": " << verdict.toStdString();
    }
}

}  // namespace
