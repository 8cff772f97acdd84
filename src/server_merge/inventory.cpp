#include "server_merge/inventory.h"

#include "documents/merge_error.h"

#include <QHash>

#include <algorithm>
#include <deque>
#include <numeric>
#include <vector>

TServerInventory ReadServerInventory(const TWorkspace& files, TSide Side, bool SkipConcentrators, const TLogProc& Log) {
    TServerInventory read;
    TInventory& list = read.Devices;
    Log(QStringLiteral("Анализ конфигурации OPC-сервера %1 ...").arg(SideTitle(Side)));

    // Every device of "hwlayer.conf"; the source's local controller goes to the front.
    read.HwLayer = LoadHwLayerDocument(files.Input(Side, TSettingsKind::HwLayer));
    for (const hwlayer::TXMLItemType item : read.HwLayer.OPCLayer()) {
        TDevice entry;
        entry.Name = item.Tag();
        entry.GUID = item.ID();
        if (item.Class() == LocalControllerClass) {
            entry.BaseID = 0;
            entry.IP = QStringLiteral("localhost");
            if (Side == TSide::Destination) {
                list.append(entry);
            } else {
                entry.LocalController = !read.HasLocalController;
                list.prepend(entry);
                read.HasLocalController = true;
            }
        } else {
            list.append(entry);
        }
    }

    // Networked controllers claim their items and move behind the unclaimed ones, in
    // "virm2m.conf" order: a controller takes the first entry of its ID in the list as it stands,
    // and that entry goes to the end. Each entry holds a key for its place (a moved entry a
    // key above all others), and the entries of one ID wait in a queue in the order of their
    // keys, so that the list is put in order once at the end.
    read.Virm2m = LoadVirm2mDocument(files.Input(Side, TSettingsKind::Virm2m));
    const qsizetype n = list.size();
    std::vector<qsizetype> key(static_cast<size_t>(n));
    std::iota(key.begin(), key.end(), qsizetype(0));
    QHash<QString, std::deque<qsizetype>> byID;
    for (qsizetype k = 0; k < n; ++k)
        byID[list[k].GUID].push_back(k);
    qsizetype nextKey = n;
    int substitute = 1;
    for (const virm2m::TXMLControllerType controller : read.Virm2m) {
        const QString id = controller.ID();
        const auto found = byID.find(id);
        if (found == byID.end() || found->empty()) {
            read.IgnoredControllers.append({Side, controller.Name(), controller.IP(), id});
            Log(QStringLiteral("В hwalyer нет записи о ВИРМ: ") + controller.IP() + QStringLiteral(" (игнорируем)"));
            continue;
        }
        const qsizetype k = found->front();
        found->pop_front();
        TDevice& entry = list[k];
        entry.Origin = TDeviceOrigin::Controller;
        entry.IP = controller.IP();
        try {
            entry.BaseID = controller.LuvertBaseID();
        } catch (const EMergeError&) {
            entry.BaseID = substitute++;
        }
        key[size_t(k)] = nextKey++;
        found->push_back(k);
    }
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

    if (!SkipConcentrators) {
        read.IprsLayer = LoadIprsLayerDocument(files.Input(Side, TSettingsKind::IprsLayer));
        try {
            const qint32 version = read.IprsLayer.Settings().Version();
            Log(QStringLiteral("Версия файла ГЛОР-IP8(4): ") + QString::number(version));
        } catch (const EMergeError&) {
            Log(QStringLiteral("Версия файла ГЛОР-IP8(4): неизвестна или пустой файл"));
        }
        for (const iprslayer::TXMLDeviceType device : read.IprsLayer.Device()) {
            TDevice entry;
            entry.Name = device.Name();
            entry.IP = device.DeviceIP();
            entry.BaseID = -1;
            entry.Origin = TDeviceOrigin::Concentrator;
            list.append(entry);
        }
    }
    return read;
}
