#pragma once

#include "documents/line_breaks.h"
#include "documents/merge_error.h"
#include "documents/text_encoding.h"
#include "documents/xml_node.h"
#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace documents_test {

inline QStringList Strings(std::initializer_list<const char*> Items) {
    QStringList list;
    for (const char* item : Items)
        list << QString::fromUtf8(item);
    return list;
}

inline QString Template(const char* name) {
    return QStringLiteral(LUVERT_TEMPLATES_DIR "/") + QLatin1StringView(name);
}

// The message of the EMergeError that Action throws; a failure when it throws none.
inline QString ErrorOf(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const EMergeError& error) {
        return error.Message();
    }
    ADD_FAILURE() << "no EMergeError thrown";
    return {};
}

// A folder for settings files written by a test; Text uses LF, written with CR LF.
class TDocFolder {
public:
    QString Write(const QString& Name, const QString& Text, TTextFormat Format = kTemplateFormat) {
        const QString path = Path(Name);
        testing_support::WriteBytes(path, EncodeText(NormalizeLineBreaks(Text), Format, path));
        return path;
    }
    // In the platform's form, as the program names files in its messages.
    QString Path(const QString& Name) const { return QDir::toNativeSeparators(FDir.path() + u'/' + Name); }

private:
    QTemporaryDir FDir;
};

// Opens the generic accessors to the tests.
class TProbe : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    using TXMLNode::AttrInt;
    using TXMLNode::AttrText;
    using TXMLNode::ChildInt;
    using TXMLNode::ChildText;
    using TXMLNode::SetAttrInt;
    using TXMLNode::SetAttrText;
    using TXMLNode::SetChildInt;
    using TXMLNode::SetChildText;
};

// A document parsed from Text, named "память.conf" in messages.
inline TXMLDocumentPtr ParseText(const QString& Text) {
    return TXMLDocument::Parse(Text, kTemplateFormat, QStringLiteral("память.conf"));
}

// The root element of a document parsed from Text.
inline TProbe RootOf(const QString& Text) {
    TXMLDocumentPtr doc = ParseText(Text);
    const pugi::xml_node root = doc->Document().document_element();
    return TProbe(doc, root);
}

}  // namespace documents_test
