/*
 * Judges a glued map from XML events in one pass, holding just a stack of open elements and a few
 * recorded values. StartElement classifies each element by its parent and records names, ids and
 * counts, Characters gathers the link's target text, and EndElement pops the stack. Fault compares
 * what was recorded, so it is meant for after the last event.
 */
#include "map_merge/glued_tree_check.h"

#include <cstring>

namespace {

QByteArray AttributeValue(const char* const* Attributes, const char* Name) {
    for (const char* const* a = Attributes; a && a[0]; a += 2)
        if (std::strcmp(a[0], Name) == 0)
            return QByteArray(a[1]);
    return QByteArray();
}

}  // namespace

QString TGluedTreeCheck::StartElement(const char* Name, const char* const* Attributes) {
    const TKind parent = FOpen.empty() ? TKind::Other : FOpen.back();
    TKind kind = TKind::Other;
    if (FOpen.empty()) {
        kind = TKind::Root;
        FRootName = Name;
    } else if (std::strcmp(Name, "Container") == 0 && (parent == TKind::Root || parent == TKind::View)) {
        // A Container under an element of kind Other stays Other, as do the Containers inside it,
        // and uses up no view index.
        kind = TKind::View;
        if (parent == TKind::Root)
            ++FRoots;
        // Only the first root view is walked; more than one is a fault of its own.
        if (FRoots == 1 && FViewsSeen++ == FViewIndex) {
            // This view is not pushed yet, hence the + 1 below: for the root view FOpen holds one
            // element, the depth becomes 2, and its children arrive while FOpen.size() is 2.
            FChosenFound = AttributeValue(Attributes, "id") == FViewID;
            if (FChosenFound)
                FChosenDepth = FOpen.size() + 1;
        }
    }
    if (FChosenDepth > 0 && FOpen.size() == FChosenDepth) {
        if (FChildren == 0) {
            FLinkName = Name;
        } else if (FChildren == 1) {
            FAddedName = Name;
            FAddedID = AttributeValue(Attributes, "id");
        }
        ++FChildren;
    }
    // The link's first AttachedView; its text is taken up to its first element.
    FInTarget = FChosenDepth > 0 && FChildren == 1 && FOpen.size() == FChosenDepth + 1 && !FTargetSeen &&
                std::strcmp(Name, "AttachedView") == 0;
    // Stays set, so a second AttachedView in the link adds nothing to the target text.
    FTargetSeen = FTargetSeen || FInTarget;
    FOpen.push_back(kind);
    if (int(FOpen.size()) > kMaxElementDepth)
        return QStringLiteral("элементы вложены глубже %1 уровней").arg(kMaxElementDepth);
    return QString();
}

void TGluedTreeCheck::EndElement() {
    FInTarget = false;
    // Compared before the pop, while the closing element still counts.
    if (FChosenDepth > 0 && FOpen.size() == FChosenDepth)
        FChosenDepth = 0;  // the chosen view is closed: its children are all known
    FOpen.pop_back();
}

void TGluedTreeCheck::Characters(const char* Text, int Length) {
    if (FInTarget)
        FLinkTarget.append(Text, Length);
}

QString TGluedTreeCheck::Fault() const {
    const QString id = QString::fromUtf8(FViewID);
    if (FRootName != "Configuration")
        return QStringLiteral("корневой элемент «%1», а ожидается «Configuration»").arg(QString::fromUtf8(FRootName));
    if (FRoots != 1)
        return QStringLiteral("в карте %1 корневых видов вместо одного").arg(FRoots);
    if (!FChosenFound)
        return QStringLiteral("выбранный вид с id=\"%1\" не на своём месте").arg(id);
    // The target must equal the added view's id byte for byte; surrounding blanks would fail it.
    if (FAddSubView && (FLinkName != "Object" || FAddedName != "Container" || FLinkTarget != FAddedID))
        return QStringLiteral("в выбранном виде с id=\"%1\" нет объекта-ссылки и добавленного вида").arg(id);
    return QString();
}
