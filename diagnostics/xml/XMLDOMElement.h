#pragma once

// An element of the document model (XMLDOMNode.h): children, attributes, searches by name.

#include "diagnostics/xml/XMLDOMNode.h"

#include <map>

class XMLDOMElement : public XMLDOMNode {
public:
    XMLDOMElement() = default;
    // Any node of kind kElement; a wrapper of another kind gives an invalid element.
    explicit XMLDOMElement(const XMLDOMNode& node);
    // Parses a whole document and keeps its root element.
    static platform::Expected<XMLDOMElement> fromXMLString(const std::string& text);

    // The attribute must be free-standing; one of the same name is replaced (the new one goes last).
    platform::Expected<void> addAttribute(XMLDOMNode& attribute);
    // The child must be free-standing and an element, text, CDATA, processing instruction or comment,
    // and neither this element nor one of its ancestors.
    platform::Expected<void> addChild(XMLDOMNode& child);
    platform::Expected<void> insertChild(XMLDOMNode& child, size_t index);
    void removeChildAtIndex(size_t index);
    platform::Expected<void> setChildren(std::vector<XMLDOMNode>& children);

    std::vector<XMLDOMNode> attributes() const;
    std::optional<XMLDOMNode> attributeForName(const std::string& name) const;
    void removeAttributeForName(const std::string& name);
    platform::Expected<void> setAttributes(std::vector<XMLDOMNode>& attributes);
    // Direct child elements with that name; a prefix declared in scope also matches children
    // with the same local name in that prefix's namespace.
    std::vector<XMLDOMElement> elementsForName(const std::string& name) const;
    std::optional<XMLDOMElement> elementForName(const std::string& name) const;
    // Direct child elements with that local name in the namespace `URI`.
    std::vector<XMLDOMElement> elementsForLocalName(const std::string& localName,
                                                    const std::string& URI) const;
    std::optional<XMLDOMElement> elementForLocalName(const std::string& localName,
                                                     const std::string& URI) const;
    void addAttributeWithName(const std::string& name, const std::string& value);
    // Each attribute's name and text; of two with one name, the later wins.
    std::map<std::string, std::string> attributesAsDictionary() const;

    // The namespaces declared on this element, in order.
    std::vector<XMLDOMNode> namespaces() const;
    // "" gives the element's own namespace; otherwise the declaration with that prefix.
    std::optional<XMLDOMNode> namespaceForPrefix(const std::string& prefix) const;
    // The namespace must be free-standing; one declared with the same prefix is replaced. A
    // namespace without prefix also becomes the element's own.
    platform::Expected<void> addNamespace(XMLDOMNode& ns);
    void removeNamespaceForPrefix(const std::string& prefix);
    platform::Expected<void> setNamespaces(std::vector<XMLDOMNode>& namespaces);
    // The namespace in scope (here, then the ancestors) for the name's prefix ("" without one).
    std::optional<XMLDOMNode> resolveNamespaceForName(const std::string& name) const;
    // The first prefix in scope declared for that URI.
    std::optional<std::string> resolvePrefixForNamespaceURI(const std::string& URI) const;
    // The default namespace declared here, as a URI.
    static XMLDOMElement elementWithNameAndXmlns(const std::string& name, const std::string& URI);
    std::optional<std::string> xmlns() const;
    void setXmlns(const std::string& URI);
};
