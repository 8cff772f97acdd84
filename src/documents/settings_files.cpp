/*
 * Maps each kind of settings file to its typed loader and its root element, for a full load or for
 * a check of the XML alone.
 */
#include "documents/settings_files.h"

#include "documents/hwlayer.h"
#include "documents/iprslayer.h"
#include "documents/map.h"
#include "documents/opcclient.h"
#include "documents/virm2m.h"

namespace {

// Four of the five kinds share one root, so this name cannot tell, say, HwLayer from Map.
const char* RootElement(TSettingsKind kind) {
    return kind == TSettingsKind::OpcClient ? "opcclient" : "Configuration";
}

}  // namespace

void CheckSettingsFileLoads(const QString& fileName, TSettingsKind kind) {
    // The loaded document is dropped at once; only the loader's exception matters.
    switch (kind) {
    case TSettingsKind::OpcClient: LoadOpcClientDocument(fileName); return;
    case TSettingsKind::HwLayer: LoadHwLayerDocument(fileName); return;
    case TSettingsKind::Virm2m: LoadVirm2mDocument(fileName); return;
    case TSettingsKind::IprsLayer: LoadIprsLayerDocument(fileName); return;
    case TSettingsKind::Map: LoadMapDocument(fileName); return;
    }
}

void CheckSettingsFileIsXml(const QString& fileName, TSettingsKind kind) {
    TXMLDocument::Check(fileName, RootElement(kind));
}

TSettingsText ReadCheckedSettingsText(const QString& fileName, TSettingsKind kind) {
    TSettingsText text = TSettingsText::Read(fileName);
    TXMLDocument::CheckUtf8(text.Utf8, fileName, RootElement(kind));
    return text;
}
