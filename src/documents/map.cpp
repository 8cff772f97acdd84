#include "documents/map.h"

namespace {
map::TXMLConfigurationType MapOf(TXMLDocumentPtr doc) {
    const pugi::xml_node root = doc->Root("Configuration");
    // A view that loses all its content still keeps a line after its start tag to glue into.
    doc->KeepOpenWhenEmpty("Container");
    return map::TXMLConfigurationType(std::move(doc), root);
}
}  // namespace

map::TXMLConfigurationType LoadMapDocument(const QString& FileName, TJudging Judging) {
    return MapOf(TXMLDocument::Load(FileName, Judging));
}

map::TXMLConfigurationType LoadMapDocument(QByteArray Utf8, const TTextFormat& Format, const QString& FileName,
                                           TJudging Judging) {
    return MapOf(TXMLDocument::LoadUtf8(std::move(Utf8), Format, FileName, Judging));
}
