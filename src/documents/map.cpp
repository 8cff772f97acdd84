#include "documents/map.h"

namespace {
map::TXMLConfigurationType MapOf(TXMLDocumentPtr doc) {
    const pugi::xml_node root = doc->Root("Configuration");
    // A view that loses all its content still keeps a line after its start tag to glue into.
    doc->KeepOpenWhenEmpty("Container");
    return map::TXMLConfigurationType(std::move(doc), root);
}
}  // namespace

map::TXMLConfigurationType LoadMapDocument(const QString& FileName) {
    return MapOf(TXMLDocument::Load(FileName));
}

map::TXMLConfigurationType LoadCheckedMapDocument(const TSettingsText& Text, const QString& FileName) {
    return MapOf(TXMLDocument::LoadChecked(Text, FileName));
}
