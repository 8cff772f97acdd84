#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <vector>

// The writer of the document layer: every document is saved in the line layout that
// TXMLTextWriter (xml_writer.cpp) describes, and so is every stretch written here.

// A large document written a stretch at a time: each stretch of its markup (whole nodes) is
// parsed on its own and written exactly as the document's save writes those nodes, so that no
// tree of the whole document is ever held.
struct TXMLLayout {
    bool File = true;  // a file's line layout; else raw markup, as TXMLNode::XML gives it
    int Depth = 0;     // the level of the nodes in their document
    const std::vector<std::string>* KeepOpen = nullptr;  // see TXMLDocument::KeepOpenWhenEmpty
    bool Inline = false;  // in the content of an element with text among its children: as it stands
};
// Parses Markup (UTF-8; whole nodes, any number of them) into Nodes as a file is parsed; false
// when it is no such markup.
bool ParseXmlStretch(pugi::xml_document& Nodes, std::string_view Markup);
// Appends Node with all it holds.
void WriteXmlNode(std::string& Out, pugi::xml_node Node, const TXMLLayout& Layout);
// Append the start tag and the end tag of an element with children, without them; its children are
// written one level deeper. Mixed: text is among the children, which are then written Inline.
void WriteXmlStartTag(std::string& Out, pugi::xml_node Element, const TXMLLayout& Layout, bool Mixed = false);
void WriteXmlEndTag(std::string& Out, pugi::xml_node Element, const TXMLLayout& Layout, bool Mixed = false);
