#pragma once

// A parsed XML document of the document model (XMLDOMNode.h). Parsing drops blank text nodes
// and never fetches anything from the network; the data's own encoding declaration applies.

#include "diagnostics/xml/XMLDOMElement.h"

#include <cstdint>
#include <vector>

class XMLDOMDocument : public XMLDOMNode {
public:
    // Error codes: 0 no data, 1 not well-formed (lastError() then has libxml2's message).
    static platform::Expected<XMLDOMDocument> fromData(const std::vector<uint8_t>& data);
    static platform::Expected<XMLDOMDocument> fromXMLString(const std::string& text);

    std::optional<XMLDOMElement> rootElement() const;
    std::vector<uint8_t> XMLData() const { return XMLDataWithOptions(0); }
    // The UTF-8 bytes of XMLStringWithOptions.
    std::vector<uint8_t> XMLDataWithOptions(uint32_t options) const;

private:
    using XMLDOMNode::XMLDOMNode;
};
