// The controller inventory and the controller selection stay linear in the number of devices; the
// order and the proposals they give are those of the plain definitions.

#include "run/merge_run.h"
#include "server_merge/server_merge.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

const QString kLocal = QStringLiteral("33B80C00-DEB0-41F2-B995-76942AE8FF19");
const QString kVirm = QStringLiteral("13A036F8-BF68-4542-9C7B-57277C9D6B43");
const QString kDecl = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\"?>");

struct TItem {
    QString ID, Tag, Class;
};
struct TController {
    QString ID, IP, BaseID;
};

void WriteServer(const QString& folder, const QList<TItem>& items, const QList<TController>& controllers) {
    QStringList hw{kDecl, QStringLiteral("<Configuration Version=\"1\">"), QStringLiteral("\t<OPCLayer>")};
    for (const TItem& i : items)
        hw << QStringLiteral("\t\t<Item ID=\"%1\" Type=\"1\" Tag=\"%2\"><Class>%3</Class></Item>").arg(i.ID, i.Tag, i.Class);
    hw << QStringLiteral("\t</OPCLayer>") << QStringLiteral("</Configuration>");
    WriteLines(folder + QStringLiteral("hwlayer.conf"), hw);
    QStringList virm{kDecl, QStringLiteral("<Configuration version=\"1.1\">")};
    for (const TController& c : controllers)
        virm << QStringLiteral("\t<Controller ID=\"%1\"><Name>n</Name><IP>%2</IP><LuvertBaseID>%3</LuvertBaseID></Controller>")
                    .arg(c.ID, c.IP, c.BaseID);
    virm << QStringLiteral("</Configuration>");
    WriteLines(folder + QStringLiteral("virm2m.conf"), virm);
}

// The plain definition: every item in order (a source's local controller to the front), then
// each controller takes the first entry of its ID in the list as it stands and moves it to the end.
QString Expected(const QList<TItem>& items, const QList<TController>& controllers, bool source) {
    TInventory list;
    for (const TItem& i : items) {
        const bool local = i.Class == kLocal;
        const TDevice entry{i.Tag, local ? QStringLiteral("localhost") : QString(), local ? 0 : -1, i.ID};
        if (local && source)
            list.prepend(entry);
        else
            list.append(entry);
    }
    int substitute = 1;
    for (const TController& c : controllers) {
        for (qsizetype k = 0; k < list.size(); ++k) {
            if (list[k].GUID != c.ID)
                continue;
            TDevice entry = list.takeAt(k);
            entry.IP = c.IP;
            bool ok = false;
            entry.BaseID = c.BaseID.toInt(&ok);
            if (!ok)
                entry.BaseID = substitute++;
            list.append(entry);
            break;
        }
    }
    QStringList out;
    for (const TDevice& e : list)
        out << QStringLiteral("%1|%2|%3|%4").arg(e.Name, e.IP).arg(e.BaseID).arg(e.GUID);
    return out.join(QStringLiteral(", "));
}

QString Listed(const TInventory& list) {
    QStringList out;
    for (const TDevice& e : list)
        out << QStringLiteral("%1|%2|%3|%4").arg(e.Name, e.IP).arg(e.BaseID).arg(e.GUID);
    return out.join(QStringLiteral(", "));
}

TEST(LargeInventory, ControllersClaimTheirEntriesInTheOrderOfThePlainDefinition) {
    // Items sharing an ID, controllers claiming one ID again and again (also an entry that has
    // moved already), an unknown controller, a number that is none.
    const QList<TItem> items = {{QStringLiteral("a"), QStringLiteral("A1"), kVirm},
                                {QStringLiteral("b"), QStringLiteral("B1"), kVirm},
                                {QStringLiteral("l"), QStringLiteral("L"), kLocal},
                                {QStringLiteral("a"), QStringLiteral("A2"), kVirm},
                                {QStringLiteral("c"), QStringLiteral("C"), kVirm},
                                {QStringLiteral("b"), QStringLiteral("B2"), kVirm},
                                {QStringLiteral("a"), QStringLiteral("A3"), kVirm}};
    const QList<TController> controllers = {
        {QStringLiteral("b"), QStringLiteral("10.0.0.1"), QStringLiteral("1")},
        {QStringLiteral("a"), QStringLiteral("10.0.0.2"), QStringLiteral("x")},
        {QStringLiteral("a"), QStringLiteral("10.0.0.3"), QStringLiteral("3")},
        {QStringLiteral("x"), QStringLiteral("10.0.0.4"), QStringLiteral("4")},
        {QStringLiteral("a"), QStringLiteral("10.0.0.5"), QStringLiteral("5")},
        {QStringLiteral("a"), QStringLiteral("10.0.0.6"), QString()},
        {QStringLiteral("l"), QStringLiteral("10.0.0.7"), QStringLiteral("7")},
        {QStringLiteral("b"), QStringLiteral("10.0.0.8"), QStringLiteral("8")},
        {QStringLiteral("b"), QStringLiteral("10.0.0.9"), QStringLiteral("9")},
    };
    TTempRoot root;
    WriteServer(root.Root() + TWorkspace::InputFolder(TSide::Destination, TSubsystem::Server), items, controllers);
    WriteServer(root.Root() + TWorkspace::InputFolder(TSide::Source, TSubsystem::Server), items, controllers);
    TFakeUi ui;
    const TWorkspace files(root.Root());
    TServerMerge merge(ui, files, true);
    merge.ReadInventory(TSide::Destination);
    merge.ReadInventory(TSide::Source);
    EXPECT_EQ(Listed(merge.DestInventory), Expected(items, controllers, false));
    EXPECT_EQ(Listed(merge.SourceInventory), Expected(items, controllers, true));
}

TEST(LargeInventory, ProposalsAreFreeAndTheFirstFreeOnesOfTheirNames) {
    // Many devices whose names and numbers collide with the destination's and with each other.
    TInventory dest, source;
    for (int i = 0; i < 300; ++i)
        dest << TDevice{QStringLiteral("Д-%1").arg(i % 100), QString(), i % 50, QStringLiteral("g")};
    dest << TDevice{QStringLiteral("Д-5 - 1"), QString(), -1, QString()};
    source << TDevice{QStringLiteral("ВИРМ-8(4)"), QStringLiteral("localhost"), 0, QStringLiteral("l")};
    for (int i = 0; i < 300; ++i)
        source << TDevice{QStringLiteral("Д-%1").arg(i % 120), QString(), i % 3 == 0 ? -1 : i % 70, QStringLiteral("g")};
    TControllerChoice choice;
    TControllerSelection selection(dest, source, choice);
    selection.Fill();
    for (int K = 0; K < source.size(); ++K) {
        SCOPED_TRACE(K);
        const QString name = choice.Source[K].NewName;
        EXPECT_TRUE(selection.IsNameFree(name, K)) << name.toStdString();
        // Of the numbered names before it, each was taken when its offer was proposed: by the
        // destination, by an earlier offer's proposal, or by a later offer's present name.
        const QString first = K == 0 ? NextNumberedName(QStringLiteral("ВИРМ-8(4)")) : source[K].Name;
        for (QString n = first; n != name; n = NextNumberedName(n)) {
            bool taken = std::any_of(dest.begin(), dest.end(), [&](const TDevice& d) { return d.Name == n; });
            for (int other = 0; other < source.size() && !taken; ++other)
                taken = other != K && (other < K ? choice.Source[other].NewName : source[other].Name) == n;
            ASSERT_TRUE(taken) << n.toStdString() << " was free for " << name.toStdString();
        }
        if (source[K].BaseID >= 0) {
            EXPECT_TRUE(selection.IsBaseIDFree(choice.Source[K].NewID, K)) << choice.Source[K].NewID;
        }
    }
}

}  // namespace
