#include "merge_error.h"
#include "server_merge.h"

void TServerMerge::AnalyzeServerConfig(int Side) {
    const QString title = Side == 0 ? QStringLiteral("[КУДА]") : QStringLiteral("[ОТКУДА]");
    const QString folder = FRoot + (Side == 0 ? paths::DestServer() : paths::SourceServer());
    TInventory& list = Side == 0 ? DestInventory : SourceInventory;
    FRun.Log(QStringLiteral("Анализ конфигурации OPC-сервера %1 ...").arg(title));

    // Every device of "hwlayer.conf"; the source's local controller goes to the front.
    hwlayer::IXMLConfigurationType hw = LoadHwLayerDocument(folder + QStringLiteral("hwlayer.conf"));
    const hwlayer::IXMLOPCLayerType layer = hw.OPCLayer();
    const int itemCount = layer.Count();
    for (int i = 0; i < itemCount; ++i) {
        const hwlayer::IXMLItemType item = layer.Item(i);
        VIRMInfo entry;
        if (item.Class() == LocalControllerClass) {
            entry.Name = item.Tag();
            entry.LUVERTBaseID = 0;
            entry.IP = QStringLiteral("localhost");
            entry.GUID = item.ID();
            if (Side == 0) {
                list.append(entry);
            } else {
                list.prepend(entry);
                SourceHasLocalController = true;
            }
        } else {
            entry.Name = item.Tag();
            entry.LUVERTBaseID = -1;
            entry.GUID = item.ID();
            list.append(entry);
        }
    }

    // Networked controllers claim their items and move behind the unclaimed ones, in
    // "virm2m.conf" order.
    virm2m::IXMLConfigurationType virm = LoadVirm2mDocument(folder + QStringLiteral("virm2m.conf"));
    int substitute = 1;
    const int controllerCount = virm.Count();
    for (int c = 0; c < controllerCount; ++c) {
        const virm2m::IXMLControllerType controller = virm.Controller(c);
        const QString id = controller.ID();
        const qsizetype n = list.size();
        qsizetype found = -1;
        for (qsizetype k = 0; k < n && found < 0; ++k)
            if (list[k].GUID == id)
                found = k;
        if (found < 0) {
            FRun.Log(QStringLiteral("В hwalyer нет записи о ВИРМ: ") + controller.IP() + QStringLiteral(" (игнорируем)"));
            continue;
        }
        VIRMInfo entry = list.takeAt(found);
        entry.IP = controller.IP();
        try {
            entry.LUVERTBaseID = controller.LuvertBaseID();
        } catch (const EMergeError&) {
            entry.LUVERTBaseID = substitute++;
        }
        list.append(entry);
    }

    iprslayer::IXMLConfigurationType iprs;
    if (!FRun.FIgnoreGLORIP) {
        iprs = LoadIprsLayerDocument(folder + QStringLiteral("iprslayer.conf"));
        try {
            const qint32 version = iprs.Settings().Version();
            FRun.Log(QStringLiteral("Версия файла ГЛОР-IP8(4): ") + QString::number(version));
        } catch (const EMergeError&) {
            FRun.Log(QStringLiteral("Версия файла ГЛОР-IP8(4): неизвестна или пустой файл"));
        }
        const iprslayer::IXMLDeviceTypeList devices = iprs.Device();
        const int deviceCount = devices.Count();
        for (int d = 0; d < deviceCount; ++d) {
            const iprslayer::IXMLDeviceType device = devices.Device(d);
            VIRMInfo entry;
            entry.Name = device.Name();
            entry.IP = device.DeviceIP();
            entry.LUVERTBaseID = -1;
            list.append(entry);
        }
    }

    // The destination's documents go now; the source's are pruned and saved later.
    if (Side == 1) {
        SourceHwLayer = hw;
        SourceVirm2m = virm;
        SourceIprsLayer = iprs;
    }
}
