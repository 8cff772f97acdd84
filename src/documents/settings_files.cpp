#include "documents/settings_files.h"

#include "documents/hwlayer.h"
#include "documents/iprslayer.h"
#include "documents/map.h"
#include "documents/opcclient.h"
#include "documents/virm2m.h"

#include <QFileInfo>

namespace {

struct TSettingsFile {
    const char* Name;
    const char* Root;
    void (*Load)(const QString&);
};

const TSettingsFile kSettingsFiles[] = {
    {"opcclient.conf", "opcclient", [](const QString& f) { LoadOpcClientDocument(f); }},
    {"hwlayer.conf", "Configuration", [](const QString& f) { LoadHwLayerDocument(f); }},
    {"virm2m.conf", "Configuration", [](const QString& f) { LoadVirm2mDocument(f); }},
    {"iprslayer.conf", "Configuration", [](const QString& f) { LoadIprsLayerDocument(f); }},
    {"map.conf", "Configuration", [](const QString& f) { LoadMapDocument(f); }},
};

const TSettingsFile* SettingsFileNamed(const QString& fileName) {
    const QString name = QFileInfo(fileName).fileName();
    for (const TSettingsFile& file : kSettingsFiles)
        if (name.compare(QLatin1StringView(file.Name), Qt::CaseInsensitive) == 0)
            return &file;
    return nullptr;
}

}  // namespace

void CheckSettingsFileLoads(const QString& fileName) {
    if (const TSettingsFile* file = SettingsFileNamed(fileName))
        file->Load(fileName);
}

void CheckSettingsFileIsXml(const QString& fileName) {
    if (const TSettingsFile* file = SettingsFileNamed(fileName))
        TXMLDocument::Check(fileName, file->Root);
}
