#include "diagnostics/xml/XMLDOMDocument.h"

#include "diagnostics/xml/XMLDOMTree.h"

#include <libxml/parser.h>

platform::Expected<XMLDOMDocument> XMLDOMDocument::fromData(const std::vector<uint8_t>& data) {
    xmldom::captureErrorsOnThisThread();
    if (data.empty())
        return xmldom::error(0, "no XML data");
    if (data.size() > size_t(INT32_MAX))
        return xmldom::error(1, "XML data too large");
    // No dictionary, so that nodes can leave the document and be freed on their own; no network.
    // Blank text nodes are dropped for this parse only: libxml2's process-wide default stays as it
    // is, for the program's other XML readers share it.
    xmlDocPtr document = xmlReadMemory(reinterpret_cast<const char*>(data.data()), int(data.size()), nullptr,
                                       nullptr, XML_PARSE_NOBLANKS | XML_PARSE_NODICT | XML_PARSE_NONET);
    if (!document)
        return xmldom::error(1, "not well-formed XML");
    auto node = reinterpret_cast<xmlNodePtr>(document);
    return XMLDOMDocument(node, xmldom::Tree::holding(node));
}

platform::Expected<XMLDOMDocument> XMLDOMDocument::fromXMLString(const std::string& text) {
    return fromData(std::vector<uint8_t>(text.begin(), text.end()));
}

std::optional<XMLDOMElement> XMLDOMDocument::rootElement() const {
    if (!m_node)
        return std::nullopt;
    xmlNodePtr root = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(m_node));
    if (!root)
        return std::nullopt;
    return XMLDOMElement(wrap(root));
}

std::vector<uint8_t> XMLDOMDocument::XMLDataWithOptions(uint32_t options) const {
    std::string text = XMLStringWithOptions(options);
    return std::vector<uint8_t>(text.begin(), text.end());
}
