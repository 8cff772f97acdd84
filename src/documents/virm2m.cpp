/*
 * Binds a parsed document to the typed controller list.
 */
#include "documents/virm2m.h"

virm2m::TXMLConfigurationType LoadVirm2mDocument(const QString& FileName) {
    TXMLDocumentPtr doc = TXMLDocument::Load(FileName);
    // Taken before doc is moved into the result.
    const pugi::xml_node root = doc->Root("Configuration");
    doc->KeepOpenWhenEmpty("Configuration");  // as the template writes it
    return virm2m::TXMLConfigurationType(std::move(doc), root);
}
