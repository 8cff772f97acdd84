#include "common/settings_root.h"
#include "documents/merge_error.h"
#include "server_merge/server_merge.h"

#include <QHash>

#include <algorithm>
#include <deque>
#include <numeric>
#include <vector>

namespace {

// The list's items in document order as typed items, in one walk over them (indexing each one
// from the first would make a large inventory quadratic).
template <class TList, class F>
void ForEachListItem(const TList& list, F&& visit) {
    using TItem = decltype(list.Item(0));
    for (pugi::xml_node node = list.Node().child(list.ItemName()); node; node = node.next_sibling(list.ItemName()))
        visit(TItem(list.Doc(), node));
}

}  // namespace

void TServerMerge::AnalyzeServerConfig(int Side) {
    const QString title = Side == 0 ? QStringLiteral("[КУДА]") : QStringLiteral("[ОТКУДА]");
    const QString folder = FRoot + (Side == 0 ? paths::DestServer() : paths::SourceServer());
    TInventory& list = Side == 0 ? DestInventory : SourceInventory;
    Log(QStringLiteral("Анализ конфигурации OPC-сервера %1 ...").arg(title));

    // Every device of "hwlayer.conf"; the source's local controller goes to the front.
    hwlayer::IXMLConfigurationType hw = LoadHwLayerDocument(folder + QStringLiteral("hwlayer.conf"));
    const hwlayer::IXMLOPCLayerType layer = hw.OPCLayer();
    ForEachListItem(layer, [&](const hwlayer::IXMLItemType& item) {
        VIRMInfo entry;
        if (item.Class() == LocalControllerClass) {
            entry.Name = item.Tag();
            entry.LUVERTBaseID = 0;
            entry.IP = QStringLiteral("localhost");
            entry.GUID = item.ID();
            if (Side == 0) {
                list.append(entry);
            } else {
                entry.LocalController = !SourceHasLocalController;
                list.prepend(entry);
                SourceHasLocalController = true;
            }
        } else {
            entry.Name = item.Tag();
            entry.LUVERTBaseID = -1;
            entry.GUID = item.ID();
            list.append(entry);
        }
    });

    // Networked controllers claim their items and move behind the unclaimed ones, in
    // "virm2m.conf" order: a controller takes the first entry of its ID in the list as it stands,
    // and that entry goes to the end. Each entry holds a key for its place (a moved entry a
    // key above all others), and the entries of one ID wait in a queue in the order of their
    // keys, so that the list is put in order once at the end.
    virm2m::IXMLConfigurationType virm = LoadVirm2mDocument(folder + QStringLiteral("virm2m.conf"));
    const qsizetype n = list.size();
    std::vector<qsizetype> key(static_cast<size_t>(n));
    std::iota(key.begin(), key.end(), qsizetype(0));
    QHash<QString, std::deque<qsizetype>> byID;
    for (qsizetype k = 0; k < n; ++k)
        byID[list[k].GUID].push_back(k);
    qsizetype nextKey = n;
    int substitute = 1;
    ForEachListItem(virm, [&](const virm2m::IXMLControllerType& controller) {
        const QString id = controller.ID();
        const auto found = byID.find(id);
        if (found == byID.end() || found->empty()) {
            IgnoredControllers.append({Side, controller.Name(), controller.IP(), id});
            Log(QStringLiteral("В hwalyer нет записи о ВИРМ: ") + controller.IP() + QStringLiteral(" (игнорируем)"));
            return;
        }
        const qsizetype k = found->front();
        found->pop_front();
        VIRMInfo& entry = list[k];
        entry.Origin = TDeviceOrigin::Controller;
        entry.IP = controller.IP();
        try {
            entry.LUVERTBaseID = controller.LuvertBaseID();
        } catch (const EMergeError&) {
            entry.LUVERTBaseID = substitute++;
        }
        key[size_t(k)] = nextKey++;
        found->push_back(k);
    });
    if (nextKey > n) {
        std::vector<qsizetype> order(static_cast<size_t>(n));
        std::iota(order.begin(), order.end(), qsizetype(0));
        std::sort(order.begin(), order.end(), [&key](qsizetype a, qsizetype b) { return key[size_t(a)] < key[size_t(b)]; });
        TInventory sorted;
        sorted.reserve(n);
        for (const qsizetype k : order)
            sorted.append(list[k]);
        list = std::move(sorted);
    }

    iprslayer::IXMLConfigurationType iprs;
    if (!FIgnoreGLORIP) {
        iprs = LoadIprsLayerDocument(folder + QStringLiteral("iprslayer.conf"));
        try {
            const qint32 version = iprs.Settings().Version();
            Log(QStringLiteral("Версия файла ГЛОР-IP8(4): ") + QString::number(version));
        } catch (const EMergeError&) {
            Log(QStringLiteral("Версия файла ГЛОР-IP8(4): неизвестна или пустой файл"));
        }
        ForEachListItem(iprs.Device(), [&](const iprslayer::IXMLDeviceType& device) {
            VIRMInfo entry;
            entry.Name = device.Name();
            entry.IP = device.DeviceIP();
            entry.LUVERTBaseID = -1;
            entry.Origin = TDeviceOrigin::Concentrator;
            list.append(entry);
        });
    }

    // The destination's documents go now; the source's are pruned and saved later.
    if (Side == 1) {
        SourceHwLayer = hw;
        SourceVirm2m = virm;
        SourceIprsLayer = iprs;
    }
}
