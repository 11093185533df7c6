#pragma once

// An element of the document model (XMLDOMNode.h): children, attributes, searches by name.

#include "diagnostics/xml/XMLDOMNode.h"

class XMLDOMElement : public XMLDOMNode {
public:
    XMLDOMElement() = default;
    // Any node of kind kElement; a wrapper of another kind gives an invalid element.
    explicit XMLDOMElement(const XMLDOMNode& node);
    // Parses a whole document and keeps its root element.
    static platform::Expected<XMLDOMElement> fromXMLString(const std::string& text);

    // The attribute must be free-standing; one of the same name is replaced (the new one goes last).
    platform::Expected<void> addAttribute(XMLDOMNode& attribute);
    // The child must be free-standing and an element, text, CDATA, processing instruction or comment.
    platform::Expected<void> addChild(XMLDOMNode& child);
    platform::Expected<void> insertChild(XMLDOMNode& child, size_t index);
    void removeChildAtIndex(size_t index);
    platform::Expected<void> setChildren(std::vector<XMLDOMNode>& children);

    std::vector<XMLDOMNode> attributes() const;
    std::optional<XMLDOMNode> attributeForName(const std::string& name) const;
    void removeAttributeForName(const std::string& name);
    platform::Expected<void> setAttributes(std::vector<XMLDOMNode>& attributes);
    // Direct child elements with that name.
    std::vector<XMLDOMElement> elementsForName(const std::string& name) const;
    std::optional<XMLDOMElement> elementForName(const std::string& name) const;
    void addAttributeWithName(const std::string& name, const std::string& value);
};
