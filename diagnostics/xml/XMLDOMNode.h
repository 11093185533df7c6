#pragma once

// A small document object model over libxml2 trees. Every node is a libxml2 node; the classes
// here are light wrappers, copied by value, that keep the node's tree alive while they live:
//
//   XMLDOMElement notice = XMLDOMNode::elementWithName("notice");
//   notice.addAttribute(XMLDOMNode::attributeWithName("version", "2.1"));
//   XMLDOMElement key = XMLDOMNode::elementWithName("api-key", apiKey); // text is escaped
//   notice.addChild(key);
//   std::string xml = notice.XMLString();                               // one line, no declaration
//
// Ownership: a node made by a factory is free-standing and its tree is freed when the last
// wrapper that refers into it goes. Linking it into an element (addChild, addAttribute) hands
// it to the element's tree; detach() makes it free-standing again. Nodes that a removal takes
// out of a tree (removeChildAtIndex, setChildren, setStringValue, a replaced attribute) are
// unlinked and kept until their tree goes, so a wrapper still holding one never points at freed
// memory.
//
// Misuse (linking a node that already has a parent, a node of the wrong kind, an index past the
// end) changes nothing and comes back as an Error with the message saying what was wrong, rather
// than stopping the process: the crash notifier builds its notices with this model while it posts
// them, and a stop there would end the application at every start over the same notice file.
//
// Namespaces: a namespace node is a declaration (prefix and URI) an element holds; namespaces
// removed from an element are kept until their tree goes, as elements of the tree may still be in
// them. Queries register the namespaces declared on the document's top element by prefix.
//
// A tree and its wrappers belong to one thread at a time. libxml2's errors are kept per thread
// (lastError()); its generic messages are printed by its default handler.

#include "platform/foundation/Expected.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct _xmlNode;
struct _xmlAttr;

class XMLDOMElement;
class XMLDOMDocument;

namespace xmldom {
struct Tree;
}

class XMLDOMNode {
public:
    // libxml2's node types.
    enum Kind : int {
        kInvalid = 0,
        kElement = 1,
        kAttribute = 2,
        kText = 3,
        kCDATA = 4,
        kProcessingInstruction = 7,
        kComment = 8,
        kDocument = 9,
        kDTD = 14,
        kNamespace = 18,
    };
    // Options of XMLStringWithOptions.
    static constexpr uint32_t kCompactEmptyElement = 1u << 2;
    static constexpr uint32_t kPrettyPrint = 1u << 17;
    static constexpr const char* kErrorDomain = "XMLDOMErrorDomain";

    XMLDOMNode() = default;

    static XMLDOMElement elementWithName(const std::string& name);
    static XMLDOMElement elementWithName(const std::string& name, const std::string& stringValue);
    // An element holding the given free-standing children and attributes (see setChildren and
    // setAttributes); the first that cannot be linked is the error.
    static platform::Expected<XMLDOMElement> elementWithName(const std::string& name,
                                                             std::vector<XMLDOMNode>& children,
                                                             std::vector<XMLDOMNode>& attributes);
    static XMLDOMNode attributeWithName(const std::string& name, const std::string& stringValue);
    // An element / attribute in the namespace `URI` (a namespace without prefix, not declared).
    static XMLDOMElement elementWithNameAndURI(const std::string& name, const std::string& URI);
    static XMLDOMNode attributeWithName(const std::string& name, const std::string& URI,
                                        const std::string& stringValue);
    // A namespace declaration, free-standing until an element adds it; an empty prefix declares
    // the default namespace.
    static XMLDOMNode namespaceWithName(const std::string& prefix, const std::string& URI);
    static XMLDOMNode textWithStringValue(const std::string& text);
    static XMLDOMNode commentWithStringValue(const std::string& text);
    static XMLDOMNode processingInstructionWithName(const std::string& target, const std::string& content);

    bool isValid() const { return m_node != nullptr; }
    int kind() const;
    std::optional<std::string> name() const;
    void setName(const std::string& name);
    // Tree nodes: the text of the whole subtree; attributes: their text; others: none.
    std::optional<std::string> stringValue() const;
    // Tree nodes: replaces the children by one text; attributes: replaces the text.
    void setStringValue(const std::string& value);

    size_t index() const;
    size_t level() const;
    std::optional<XMLDOMNode> parent() const;
    size_t childCount() const;
    std::vector<XMLDOMNode> children() const;
    // An index past the end is misuse: "index (5) beyond bounds (2)".
    platform::Expected<XMLDOMNode> childAtIndex(size_t index) const;
    std::optional<XMLDOMNode> previousSibling() const;
    std::optional<XMLDOMNode> nextSibling() const;
    // Neighbours in document order: the next node is the first child, else the next sibling of
    // the node or of its nearest ancestor that has one; the previous one is the previous
    // sibling's deepest last descendant, else the parent (never the document). Attributes and
    // namespaces have none.
    std::optional<XMLDOMNode> previousNode() const;
    std::optional<XMLDOMNode> nextNode() const;
    // The document the node is in (a namespace: its element's), none for a free-standing tree.
    std::optional<XMLDOMNode> rootDocument() const;
    // Unlinks the node from its parent: it becomes free-standing.
    void detach();

    std::string XMLString() const { return XMLStringWithOptions(0); }
    std::string description() const { return XMLStringWithOptions(0); }
    std::string XMLStringWithOptions(uint32_t options) const;
    // The location path of the node, "/notice[1]/error[1]".
    std::string XPath() const;
    // The nodes the expression finds from this node (a document or a tree node); none, and no
    // error, for a node of another kind (an attribute, a namespace, a DTD).
    platform::Expected<std::optional<std::vector<XMLDOMNode>>>
    nodesForXPath(const std::string& expression) const;

    // The calling thread's last libxml2 error, code and trimmed message.
    static std::optional<platform::Error> lastError();

    // A deep copy as a new free-standing tree (documents, DTDs, tree nodes, attributes, namespaces).
    XMLDOMNode copy() const;
    // The name's part after / before the first ":" (the whole name / "" without one).
    std::string localName() const;
    std::string prefix() const;
    // The namespace URI of an element or attribute, none without namespace (and for namespaces).
    std::optional<std::string> URI() const;
    // Elements and attributes: drops the namespace and, given a URI, puts the node in a new one
    // without prefix.
    void setURI(const std::optional<std::string>& URI);

    bool operator==(const XMLDOMNode& other) const { return m_node == other.m_node; }

protected:
    friend class XMLDOMElement;
    friend class XMLDOMDocument;
    XMLDOMNode(_xmlNode* node, std::shared_ptr<xmldom::Tree> tree) : m_node(node), m_tree(std::move(tree)) {}
    // A wrapper of a node of this wrapper's tree, of the right class for its kind. There is no
    // typed constructor per class with a "Use ..." refusal for the untyped one: the only ways to a
    // class are XMLDOMElement(node), which gives an invalid element for a node of another kind, and
    // XMLDOMDocument's own parsing, so wrapping a node as the wrong class cannot be written here.
    XMLDOMNode wrap(_xmlNode* node) const { return XMLDOMNode(node, m_tree); }
    // A wrapper of a namespace declared on `element` of this wrapper's tree.
    XMLDOMNode wrapNamespace(void* ns, _xmlNode* element) const;
    // A namespace's element, while the namespace is still among its declarations.
    _xmlNode* namespaceParent() const;
    // Takes a namespace out of its element's declarations, keeping it alive with this tree.
    void retireNamespace(_xmlNode* element, void* ns) const;
    static XMLDOMNode adopt(_xmlNode* node);
    bool isTreeNode() const;
    // Takes a node out of its parent, keeping it alive with this tree.
    void retire(_xmlNode* node) const;

    _xmlNode* m_node = nullptr;
    std::shared_ptr<xmldom::Tree> m_tree;
    // Namespaces only: libxml2's namespace records do not know the element declaring them.
    _xmlNode* m_nsParent = nullptr;
};
