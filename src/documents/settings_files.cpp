#include "settings_files.h"

#include "hwlayer.h"
#include "iprslayer.h"
#include "map.h"
#include "opcclient.h"
#include "virm2m.h"

#include <QFileInfo>

void CheckSettingsFileLoads(const QString& fileName) {
    const QString name = QFileInfo(fileName).fileName();
    auto is = [&name](const char* settingsName) {
        return name.compare(QLatin1StringView(settingsName), Qt::CaseInsensitive) == 0;
    };
    if (is("opcclient.conf"))
        LoadOpcClientDocument(fileName);
    else if (is("hwlayer.conf"))
        LoadHwLayerDocument(fileName);
    else if (is("virm2m.conf"))
        LoadVirm2mDocument(fileName);
    else if (is("iprslayer.conf"))
        LoadIprsLayerDocument(fileName);
    else if (is("map.conf"))
        LoadMapDocument(fileName);
}
