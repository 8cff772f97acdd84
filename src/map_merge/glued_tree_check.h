#pragma once

#include "documents/xml_check.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The check of a glued map's tree, made as the glued text is validated, without a tree: the map keeps
// one root view, and the view at the chosen place of the list (depth first, which is the order of
// the start tags) is the chosen one; with the link, its first two elements are the link object and
// the view it leads to. Elements nested deeper than a loader takes are refused as a loader refuses
// them, at once.
class TGluedTreeCheck : public IXmlEvents {
public:
    TGluedTreeCheck(int ViewIndex, const QString& ViewID, bool AddSubView)
        : FViewIndex(ViewIndex), FViewID(ViewID.toUtf8()), FAddSubView(AddSubView) {}
    QString StartElement(const char* Name, const char* const* Attributes) override;
    void EndElement() override;
    void Characters(const char* Text, int Length) override;

    // What is wrong, in Russian for the protocol; empty when all holds. For a text the validator found
    // well-formed.
    QString Fault() const;

private:
    enum class TKind : char { Other, Root, View };

    int FViewIndex;
    QByteArray FViewID;
    bool FAddSubView;
    std::vector<TKind> FOpen;  // the open elements, outermost first
    QByteArray FRootName;
    int FRoots = 0;
    int FViewsSeen = 0;
    bool FChosenFound = false;
    size_t FChosenDepth = 0;  // while the chosen view is open: how many elements are open with it
    int FChildren = 0;        // element children of the chosen view
    QByteArray FLinkName;
    QByteArray FAddedName;
    QByteArray FAddedID;
    bool FInTarget = false;  // in the link's first AttachedView, before any element of it
    bool FTargetSeen = false;
    QByteArray FLinkTarget;
};
