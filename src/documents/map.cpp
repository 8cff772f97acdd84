#include "documents/map.h"

map::TXMLConfigurationType LoadMapDocument(const QString& FileName, TJudging Judging) {
    TXMLDocumentPtr doc = TXMLDocument::Load(FileName, Judging);
    const pugi::xml_node root = doc->Root("Configuration");
    // A view that loses all its content still keeps a line after its start tag to glue into.
    doc->KeepOpenWhenEmpty("Container");
    return map::TXMLConfigurationType(std::move(doc), root);
}
