/*
 * Loads an IPRS layer document and returns its root as a typed object.
 */
#include "documents/iprslayer.h"

iprslayer::TXMLConfigurationType LoadIprsLayerDocument(const QString& FileName) {
    TXMLDocumentPtr doc = TXMLDocument::Load(FileName);
    const pugi::xml_node root = doc->Root("Configuration");
    return iprslayer::TXMLConfigurationType(std::move(doc), root);
}
