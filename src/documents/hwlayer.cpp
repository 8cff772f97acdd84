/*
 * Opens a hardware layer document, fetches its root and hands both over in one typed object.
 */
#include "documents/hwlayer.h"

hwlayer::TXMLConfigurationType LoadHwLayerDocument(const QString& FileName) {
    TXMLDocumentPtr doc = TXMLDocument::Load(FileName);
    const pugi::xml_node root = doc->Root("Configuration");
    doc->KeepOpenWhenEmpty("OPCLayer");  // as the template writes it
    return hwlayer::TXMLConfigurationType(std::move(doc), root);
}
