/*
 * Loads the XML and hands the document and its root together to the typed wrapper.
 */
#include "documents/opcclient.h"

opcclient::TXMLOpcclientType LoadOpcClientDocument(const QString& FileName) {
    TXMLDocumentPtr doc = TXMLDocument::Load(FileName);
    const pugi::xml_node root = doc->Root("opcclient");
    return opcclient::TXMLOpcclientType(std::move(doc), root);
}
