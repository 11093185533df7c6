/*
 * Walks one XML reply with libxml2's streaming reader and tells the delegate the outcome. parse
 * hands walk two callbacks that turn the nodes into virtual calls on the reader, so subclasses
 * fill m_parsedObjects as the nodes go by. When walk returns, either the collected dictionaries go
 * to the delegate, or they are dropped and the error goes instead. didEndElement and addSource are
 * steps the subclasses share.
 */
#include "sharing/twitter/KWTwitterXMLParser.h"

#include "sharing/twitter/KWTwitterStatusesParser.h"

#include <libxml/xmlreader.h>
#include <memory>

namespace {

struct ReaderDeleter {
    void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};

// Copies at once, because libxml2 owns the string and may release it on the next read; null
// becomes an empty string.
std::string text(const xmlChar* value) {
    return value ? reinterpret_cast<const char*>(value) : std::string();
}

// What every reader does first when an element closes: the fields the service sends as text
// but means as a flag or a time become one.
void convertKnownField(platform::Dictionary& node, const std::string& name) {
    // Only the exact text "true" becomes true, so an empty flag is false. A "created_at" that does
    // not parse stays a string.
    auto found = node.find(name);
    if (found == node.end() || !found->second.isString())
        return;
    platform::Value& value = found->second;
    if (name == "protected" || name == "truncated" || name == "following")
        value = value.asString() == "true";
    else if (name == "created_at")
        if (auto date = KWTwitterParseDate(value.asString()))
            value = *date;
}

// No network access and no entity expansion: a reply cannot make us fetch or grow anything.
platform::Expected<std::unique_ptr<xmlTextReader, ReaderDeleter>> openReader(const std::string& xml) {
    if (xml.empty())
        return platform::Error{2, "the reply is empty"};
    // The last two flags keep libxml2 from printing messages; a malformed reply shows only in what
    // xmlTextReaderRead returns.
    std::unique_ptr<xmlTextReader, ReaderDeleter> reader(
        xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8",
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!reader)
        return platform::Error{1, "the reply could not be read"};
    return reader;
}

const char* attributeTypeName(xmlAttributeType type) {
    switch (type) {
    case XML_ATTRIBUTE_CDATA:
        return "CDATA";
    case XML_ATTRIBUTE_ID:
        return "ID";
    case XML_ATTRIBUTE_IDREF:
        return "IDREF";
    case XML_ATTRIBUTE_IDREFS:
        return "IDREFS";
    case XML_ATTRIBUTE_ENTITY:
        return "ENTITY";
    case XML_ATTRIBUTE_ENTITIES:
        return "ENTITIES";
    case XML_ATTRIBUTE_NMTOKEN:
        return "NMTOKEN";
    case XML_ATTRIBUTE_NMTOKENS:
        return "NMTOKENS";
    case XML_ATTRIBUTE_ENUMERATION:
        return "ENUMERATION";
    case XML_ATTRIBUTE_NOTATION:
        return "NOTATION";
    }
    return "";
}

// The internal subset also lists elements and entities, so those are passed over. xmlAttribute
// starts with the same fields as xmlNode, which is what makes the type check and the cast work. A
// declaration without a default value gives an empty string.
template <typename Declare> void declareAttributes(xmlDoc* doc, Declare& declare) {
    if (!doc || !doc->intSubset)
        return;
    for (xmlNode* node = doc->intSubset->children; node; node = node->next) {
        if (node->type != XML_ATTRIBUTE_DECL)
            continue;
        const auto* attribute = reinterpret_cast<const xmlAttribute*>(node);
        declare(text(attribute->name), text(attribute->elem),
                std::string(attributeTypeName(attribute->atype)), text(attribute->defaultValue));
    }
}

// Walks a reply: `visit` sees each start tag, text run and end tag, names as written (a prefix
// stays part of the name). A run of blanks is text of its element only when no child element
// follows it, so the blanks that lay out a reply never enter a value (`visit` sees them as
// XML_READER_TYPE_WHITESPACE) while an element holding only blanks keeps them. `declare` sees each
// attribute declaration of the document's own DTD: name, element, type, default.
template <typename Visit, typename Declare>
platform::Expected<void> walk(const std::string& xml, Visit visit, Declare declare) {
    auto opened = openReader(xml);
    if (!opened)
        return opened.error();
    std::unique_ptr<xmlTextReader, ReaderDeleter> reader = std::move(*opened);
    // Blanks are held back until a later node shows what they are. Take an element a that holds a
    // blank, a child b and another blank: the first is reported as whitespace when b starts, the
    // second as text just before a ends. The subclasses drop that second one, because b's end tag
    // has stopped text collection.
    std::string blanks;
    int result = 0;
    while ((result = xmlTextReaderRead(reader.get())) == 1) {
        const int type = xmlTextReaderNodeType(reader.get());
        const std::string name = text(xmlTextReaderConstName(reader.get()));
        if (type == XML_READER_TYPE_DOCUMENT_TYPE) {
            declareAttributes(xmlTextReaderCurrentDoc(reader.get()), declare);
        } else if (type == XML_READER_TYPE_ELEMENT) {
            if (!blanks.empty())
                visit(XML_READER_TYPE_WHITESPACE, name, blanks);
            blanks.clear();
            visit(XML_READER_TYPE_ELEMENT, name, std::string());
            // libxml2 sends no end node for a self-closed element, so the end is reported here.
            // Without it an empty "user" in a status would leave m_currentNode in the nested
            // dictionary.
            if (xmlTextReaderIsEmptyElement(reader.get()))
                visit(XML_READER_TYPE_END_ELEMENT, name, std::string());
        } else if (type == XML_READER_TYPE_WHITESPACE || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) {
            blanks += text(xmlTextReaderConstValue(reader.get()));
        } else if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA) {
            visit(XML_READER_TYPE_TEXT, name, blanks + text(xmlTextReaderConstValue(reader.get())));
            blanks.clear();
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            if (!blanks.empty())
                visit(XML_READER_TYPE_TEXT, name, blanks);
            blanks.clear();
            visit(XML_READER_TYPE_END_ELEMENT, name, std::string());
        }
    }
    // xmlTextReaderRead returns 1 for a node, 0 at the end and -1 on an error. The nodes before an
    // error have been visited by then, which is why parseErrorOccurred clears what was collected.
    if (result != 0)
        return platform::Error{2, "the reply is not well-formed XML"};
    return {};
}

} // namespace

KWTwitterXMLParser::KWTwitterXMLParser(std::string xml, KWTwitterParserDelegate* delegate,
                                       std::string identifier, int requestType, int responseType)
    : m_delegate(delegate), m_identifier(std::move(identifier)), m_requestType(requestType),
      m_responseType(responseType), m_xml(std::move(xml)) {}

// make calls this after construction, because virtual calls made from the constructor would not
// reach the subclass.
void KWTwitterXMLParser::parse() {
    parserDidStartDocument();
    const platform::Expected<void> walked = walk(
        m_xml,
        [this](int type, const std::string& name, const std::string& run) {
            // walk passes four node types, so the last branch is left with the end tag.
            if (type == XML_READER_TYPE_ELEMENT)
                didStartElement(name);
            else if (type == XML_READER_TYPE_TEXT)
                foundCharacters(run);
            else if (type == XML_READER_TYPE_WHITESPACE)
                foundIgnorableWhitespace(run);
            else
                didEndElement(name);
        },
        [this](const std::string& name, const std::string& element, const std::string& type,
               const std::string& defaultValue) {
            foundAttributeDeclarationWithName(name, element, type, defaultValue);
        });
    if (walked)
        parserDidEndDocument();
    else
        parseErrorOccurred(walked.error());
}

void KWTwitterXMLParser::parserDidEndDocument() {
    if (m_delegate)
        m_delegate->parsingSucceededForRequest(m_identifier, m_responseType, m_parsedObjects);
}

void KWTwitterXMLParser::parseErrorOccurred(const platform::Error& error) {
    // The pointer leads into m_parsedObjects, so it must not outlive the clearing below.
    m_currentNode = nullptr;
    m_parsedObjects.clear();
    if (m_delegate)
        m_delegate->parsingFailedForRequest(m_identifier, m_responseType, error);
}

// Outside an item m_currentNode is null, and then the call does no more than stop the collecting
// of text.
void KWTwitterXMLParser::didEndElement(const std::string& name) {
    m_lastOpenedElement.reset();
    if (m_currentNode)
        convertKnownField(*m_currentNode, name);
}

void KWTwitterXMLParser::addSource() {
    if (m_currentNode && !m_currentNode->count("source_api_request_type"))
        (*m_currentNode)["source_api_request_type"] = m_requestType;
}
