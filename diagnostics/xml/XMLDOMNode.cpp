/*
 * Builds, reads, edits, serialises and queries libxml2 trees through wrappers that pair a raw node
 * pointer with a shared Tree. Factories pass a new libxml2 node to adopt, which starts a Tree for
 * it; navigation wraps neighbouring pointers with the same Tree, so that memory lasts while a
 * wrapper does. Edits that take nodes or namespaces out unlink them first and then hand them to
 * the Tree to hold. Namespace declarations travel as node pointers although they are a different,
 * shorter struct, so methods check kind() before they touch node fields.
 */
#include "diagnostics/xml/XMLDOMNode.h"

#include "diagnostics/xml/XMLDOMDocument.h"
#include "diagnostics/xml/XMLDOMElement.h"
#include "diagnostics/xml/XMLDOMTree.h"

#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

namespace {

// The string helpers (UTF-8 bytes for libxml2, text back, trimming) stay in this file: nothing
// outside the model needs them.
const xmlChar* utf8(const std::string& text) {
    // The pointer borrows the string's buffer, so it is good only while that string lives
    // unchanged. libxml2 reads up to the first zero byte.
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

// For strings libxml2 still owns: they are copied and not freed. Null becomes an empty string, so
// callers that must tell "absent" from "empty" test the pointer first.
std::string text(const xmlChar* bytes) {
    return bytes ? std::string(reinterpret_cast<const char*>(bytes)) : std::string();
}

// Copies and frees what libxml2 allocated for the caller.
std::optional<std::string> takeText(xmlChar* bytes) {
    // Null stays distinct from an empty string: no content gives nullopt, while a zero-length
    // content gives "".
    if (!bytes)
        return std::nullopt;
    std::string result(reinterpret_cast<const char*>(bytes));
    xmlFree(bytes);
    return result;
}

// For "\n <a/> \n" first is 2 and last is 5, so four characters from position 2 are kept. Text
// that is all whitespace has no first and comes back empty.
std::string trimmed(const std::string& value) {
    size_t first = value.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    size_t last = value.find_last_not_of(" \t\r\n");
    return value.substr(first, last - first + 1);
}

// The kinds that can sit in an element's child list and be handled as a full xmlNode. Attributes,
// namespaces, documents and DTDs fall outside, so callers treat those separately.
bool isTreeKind(int kind) {
    return kind == XML_ELEMENT_NODE || kind == XML_TEXT_NODE || kind == XML_CDATA_SECTION_NODE ||
           kind == XML_PI_NODE || kind == XML_COMMENT_NODE;
}

// Undoes the cast made when a namespace was wrapped. Use it only after kind() has said kNamespace,
// as the pointer is reinterpreted without a check.
xmlNsPtr asNamespace(xmlNodePtr node) {
    return reinterpret_cast<xmlNsPtr>(node);
}

// Guards reads of children and last. Attributes do have a child pointer in libxml2, but it leads
// to their value text, which this model does not hand out as children.
bool hasChildList(int kind) {
    return isTreeKind(kind) || kind == XML_DOCUMENT_NODE || kind == XML_DTD_NODE;
}

} // namespace

// Takes ownership of a node that no Tree holds yet. Adopting one that is already held would give
// it two Trees, each freeing it; wrap is the way to reach a node of an existing tree. A null from
// a failed libxml2 call becomes an invalid wrapper.
XMLDOMNode XMLDOMNode::adopt(xmlNodePtr node) {
    xmldom::captureErrorsOnThisThread();
    if (!node)
        return XMLDOMNode();
    return XMLDOMNode(node, xmldom::Tree::holding(node));
}

XMLDOMElement XMLDOMNode::elementWithName(const std::string& name) {
    return XMLDOMElement(adopt(xmlNewNode(nullptr, utf8(name))));
}

XMLDOMElement XMLDOMNode::elementWithName(const std::string& name, const std::string& stringValue) {
    XMLDOMElement element = elementWithName(name);
    element.setStringValue(stringValue);
    return element;
}

platform::Expected<XMLDOMElement> XMLDOMNode::elementWithName(const std::string& name,
                                                              std::vector<XMLDOMNode>& children,
                                                              std::vector<XMLDOMNode>& attributes) {
    // Children are linked before attributes, so if both lists hold something that cannot be
    // linked, the error returned is the one about the children.
    XMLDOMElement element = elementWithName(name);
    if (auto linked = element.setChildren(children); !linked)
        return linked.error();
    if (auto linked = element.setAttributes(attributes); !linked)
        return linked.error();
    return element;
}

XMLDOMNode XMLDOMNode::attributeWithName(const std::string& name, const std::string& stringValue) {
    // The null parent makes the attribute free-standing. An xmlAttr begins with the same fields as
    // an xmlNode, which is why it can be carried as a node pointer.
    return adopt(reinterpret_cast<xmlNodePtr>(xmlNewProp(nullptr, utf8(name), utf8(stringValue))));
}

XMLDOMElement XMLDOMNode::elementWithNameAndURI(const std::string& name, const std::string& URI) {
    XMLDOMElement element = elementWithName(name);
    element.setURI(URI);
    return element;
}

// With three arguments the URI is in the middle and the value last; the two-argument form takes
// the value second.
XMLDOMNode XMLDOMNode::attributeWithName(const std::string& name, const std::string& URI,
                                         const std::string& stringValue) {
    XMLDOMNode attribute = attributeWithName(name, stringValue);
    attribute.setURI(URI);
    return attribute;
}

XMLDOMNode XMLDOMNode::namespaceWithName(const std::string& prefix, const std::string& URI) {
    // A null prefix is how libxml2 marks the default namespace, so an empty one is turned into
    // null. The null element leaves the declaration unattached.
    xmlNsPtr ns = xmlNewNs(nullptr, utf8(URI), prefix.empty() ? nullptr : utf8(prefix));
    return adopt(reinterpret_cast<xmlNodePtr>(ns));
}

// Records the declaring element beside the pointer, because the record itself has no link back and
// parent, level, index and XPath need one.
XMLDOMNode XMLDOMNode::wrapNamespace(void* ns, xmlNodePtr element) const {
    XMLDOMNode node(reinterpret_cast<xmlNodePtr>(ns), m_tree);
    node.m_nsParent = element;
    return node;
}

// Searches the element's current declarations instead of trusting the remembered pointer, and
// returns null once the namespace is no longer among them.
xmlNodePtr XMLDOMNode::namespaceParent() const {
    if (kind() != kNamespace || !m_nsParent)
        return nullptr;
    // Another wrapper may have taken it out since this one was handed out.
    for (xmlNsPtr ns = m_nsParent->nsDef; ns; ns = ns->next)
        if (ns == asNamespace(m_node))
            return m_nsParent;
    return nullptr;
}

void XMLDOMNode::retireNamespace(xmlNodePtr element, void* declared) const {
    auto ns = static_cast<xmlNsPtr>(declared);
    // Walks the links rather than the records, so that taking out the first declaration, which
    // changes nsDef itself, needs no case of its own. With a, b, c and b retired, a's next becomes
    // c. A namespace not in the list changes nothing.
    xmlNsPtr* link = &element->nsDef;
    while (*link && *link != ns)
        link = &(*link)->next;
    if (!*link)
        return;
    *link = ns->next;
    ns->next = nullptr;
    // Only this element's own reference is cleared. Descendants may still point to the record, so
    // the tree holds it instead of freeing it.
    if (element->ns == ns)
        element->ns = nullptr;
    xmldom::Tree::resolve(m_tree)->hold(reinterpret_cast<xmlNodePtr>(ns));
}

std::optional<std::string> XMLDOMNode::URI() const {
    // The kind test comes first because ns is read as an element's or attribute's field, which
    // other kinds need not have.
    if (kind() != kElement && kind() != kAttribute)
        return std::nullopt;
    if (!m_node->ns || !m_node->ns->href)
        return std::nullopt;
    return text(m_node->ns->href);
}

void XMLDOMNode::setURI(const std::optional<std::string>& URI) {
    if (kind() != kElement && kind() != kAttribute)
        return;
    // The old namespace may be declared here and used below, so it is only let go, never freed.
    m_node->ns = nullptr;
    if (!URI)
        return;
    xmlNsPtr ns = xmlNewNs(nullptr, utf8(*URI), nullptr);
    if (!ns)
        return;
    // The new namespace is not in any element's declarations, so freeing the node would not free
    // it. The tree has to hold it for as long as the node may point to it.
    xmldom::Tree::resolve(m_tree)->hold(reinterpret_cast<xmlNodePtr>(ns));
    m_node->ns = ns;
}

XMLDOMNode XMLDOMNode::textWithStringValue(const std::string& value) {
    return adopt(xmlNewText(utf8(value)));
}

XMLDOMNode XMLDOMNode::commentWithStringValue(const std::string& value) {
    return adopt(xmlNewComment(utf8(value)));
}

XMLDOMNode XMLDOMNode::processingInstructionWithName(const std::string& target, const std::string& content) {
    return adopt(xmlNewPI(utf8(target), utf8(content)));
}

int XMLDOMNode::kind() const {
    // Works for namespaces too: xmlNs keeps its type right after one leading pointer, where
    // xmlNode does. Reading other node fields from a namespace would not work that way.
    return m_node ? int(m_node->type) : kInvalid;
}

bool XMLDOMNode::isTreeNode() const {
    return isTreeKind(kind());
}

std::optional<std::string> XMLDOMNode::name() const {
    // A namespace's name is its prefix, so the default namespace gives "" and not nullopt.
    if (kind() == kNamespace)
        return text(asNamespace(m_node)->prefix);
    if (!m_node || !m_node->name)
        return std::nullopt;
    return text(m_node->name);
}

void XMLDOMNode::setName(const std::string& name) {
    if (kind() == kNamespace) {
        xmlNsPtr ns = asNamespace(m_node);
        xmlFree(const_cast<xmlChar*>(ns->prefix));
        // An empty name makes it the default namespace, as the factory does: kept as an empty
        // prefix it would be written as xmlns:="…", which no reader takes.
        ns->prefix = name.empty() ? nullptr : xmlStrdup(utf8(name));
        return;
    }
    // The name is stored whole, colon included; no namespace is looked up or changed for a prefix
    // written in it.
    if (m_node && kind() != kDocument)
        xmlNodeSetName(m_node, utf8(name));
}

std::optional<std::string> XMLDOMNode::stringValue() const {
    if (kind() == kNamespace)
        return text(asNamespace(m_node)->href);
    // An attribute with no text node at all has no value, which is kept apart from one whose text
    // is empty.
    if (kind() == kAttribute && !m_node->children)
        return std::nullopt;
    if (!isTreeNode() && kind() != kAttribute)
        return std::nullopt;
    // xmlNodeGetContent allocates a new string for the caller, so it goes through takeText to be
    // freed.
    return takeText(xmlNodeGetContent(m_node));
}

void XMLDOMNode::retire(xmlNodePtr node) const {
    xmlUnlinkNode(node);
    xmldom::stripDocument(node);
    m_tree->hold(node);
}

void XMLDOMNode::setStringValue(const std::string& value) {
    if (kind() == kNamespace) {
        xmlNsPtr ns = asNamespace(m_node);
        xmlFree(const_cast<xmlChar*>(ns->href));
        ns->href = xmlEncodeSpecialChars(nullptr, utf8(value));
        return;
    }
    if (kind() == kAttribute) {
        // An attribute's text nodes are never handed out, so they can go at once.
        xmlFreeNodeList(m_node->children);
        xmlNodePtr textNode = xmlNewDocText(m_node->doc, utf8(value));
        // The text node is linked by hand as the sole child: parent, children and last must all be
        // set, or walks and later edits would see a broken list.
        textNode->parent = m_node;
        m_node->children = m_node->last = textNode;
        return;
    }
    if (!isTreeNode())
        return;
    if (kind() != kElement) {
        // Text, comments and instructions hold their content unescaped: escaping it first would
        // store "&lt;" literally, and reading the value back would not give the text set.
        xmlNodeSetContent(m_node, utf8(value));
        return;
    }
    // After trees are merged, the nodes stand in the tree at the end of the forward chain. Holding
    // the removed children there keeps them alive as long as the rest.
    auto tree = xmldom::Tree::resolve(m_tree);
    // Unlinking moves the children pointer to the next child, so the loop ends when the list is
    // empty. Wrappers may still refer to these children, so they are held and not freed.
    while (xmlNodePtr child = m_node->children) {
        xmlUnlinkNode(child);
        xmldom::stripDocument(child);
        tree->hold(child);
    }
    // The serialiser escapes what needs it; the stored text is the text itself.
    xmlNodePtr textNode = xmlNewDocText(m_node->doc, utf8(value));
    textNode->parent = m_node;
    m_node->children = m_node->last = textNode;
}

size_t XMLDOMNode::index() const {
    size_t count = 0;
    if (kind() == kNamespace) {
        // A namespace no longer declared on its element has no list to be counted in and gives 0.
        xmlNodePtr element = namespaceParent();
        for (xmlNsPtr ns = element ? element->nsDef : nullptr; ns && ns != asNamespace(m_node); ns = ns->next)
            ++count;
        return count;
    }
    for (xmlNodePtr n = m_node ? m_node->prev : nullptr; n; n = n->prev)
        ++count;
    return count;
}

// Counts the ancestors, the document included: a document's root element is at level 1, the top of
// a free-standing tree at 0. A namespace is one deeper than its element.
size_t XMLDOMNode::level() const {
    size_t count = 0;
    if (kind() == kNamespace) {
        xmlNodePtr element = namespaceParent();
        return element ? wrap(element).level() + 1 : 0;
    }
    for (xmlNodePtr n = m_node ? m_node->parent : nullptr; n; n = n->parent)
        ++count;
    return count;
}

std::optional<XMLDOMNode> XMLDOMNode::parent() const {
    if (kind() == kNamespace) {
        if (xmlNodePtr element = namespaceParent())
            return wrap(element);
        return std::nullopt;
    }
    if (!m_node || !m_node->parent)
        return std::nullopt;
    return wrap(m_node->parent);
}

size_t XMLDOMNode::childCount() const {
    if (!m_node || !hasChildList(kind()))
        return 0;
    size_t count = 0;
    for (xmlNodePtr n = m_node->children; n; n = n->next)
        ++count;
    return count;
}

std::vector<XMLDOMNode> XMLDOMNode::children() const {
    std::vector<XMLDOMNode> result;
    if (!m_node || !hasChildList(kind()))
        return result;
    for (xmlNodePtr n = m_node->children; n; n = n->next)
        result.push_back(wrap(n));
    return result;
}

platform::Expected<XMLDOMNode> XMLDOMNode::childAtIndex(size_t index) const {
    auto all = children();
    // Checked against a list built for this call, so index 5 with two children gives the message
    // "index (5) beyond bounds (2)" and no wrapper.
    if (index >= all.size())
        return xmldom::error(-1, "index (" + std::to_string(index) + ") beyond bounds (" +
                                     std::to_string(all.size()) + ")");
    return all[index];
}

std::optional<XMLDOMNode> XMLDOMNode::previousSibling() const {
    // libxml2 chains an element's attributes by prev and next too, so without the kind test they
    // would show up as siblings. A namespace has no prev at all, so its kind must be tested before
    // the field is read.
    if (!m_node || kind() == kAttribute || kind() == kNamespace || !m_node->prev)
        return std::nullopt;
    return wrap(m_node->prev);
}

std::optional<XMLDOMNode> XMLDOMNode::nextSibling() const {
    if (!m_node || kind() == kAttribute || kind() == kNamespace || !m_node->next)
        return std::nullopt;
    return wrap(m_node->next);
}

std::optional<XMLDOMNode> XMLDOMNode::previousNode() const {
    if (!m_node || kind() == kAttribute || kind() == kNamespace)
        return std::nullopt;
    // Goes down the last children of the previous sibling. If a holds b and d, and b holds c, the
    // node before d is c, and the node before b is a.
    if (xmlNodePtr node = m_node->prev) {
        while (hasChildList(node->type) && node->last)
            node = node->last;
        return wrap(node);
    }
    if (m_node->parent && m_node->parent->type != XML_DOCUMENT_NODE)
        return wrap(m_node->parent);
    return std::nullopt;
}

std::optional<XMLDOMNode> XMLDOMNode::nextNode() const {
    if (!m_node || kind() == kAttribute || kind() == kNamespace)
        return std::nullopt;
    if (hasChildList(kind()) && m_node->children)
        return wrap(m_node->children);
    // The loop starts with the node itself and climbs until something has a next sibling. If a
    // holds b and d, and b holds c, then c has none, b has d, and d is returned.
    for (xmlNodePtr node = m_node; node; node = node->parent)
        if (node->next)
            return wrap(node->next);
    return std::nullopt;
}

std::optional<XMLDOMNode> XMLDOMNode::rootDocument() const {
    // A namespace record has no document field of the node kind, so its element is asked instead.
    xmlNodePtr node = kind() == kNamespace ? namespaceParent() : m_node;
    if (!node || !node->doc)
        return std::nullopt;
    return wrap(reinterpret_cast<xmlNodePtr>(node->doc));
}

void XMLDOMNode::detach() {
    if (kind() == kNamespace) {
        if (xmlNodePtr element = namespaceParent())
            retireNamespace(element, m_node);
        // Forgetting the element makes parent, level and index treat the namespace as
        // free-standing from now on.
        m_nsParent = nullptr;
        return;
    }
    if (!m_node || !m_node->parent)
        return;
    auto tree = xmldom::Tree::resolve(m_tree);
    xmlUnlinkNode(m_node);
    // Clears the document pointer through the subtree, so rootDocument gives none afterwards. The
    // node stays with the same Tree, now as a top of its own, and is freed when that Tree goes.
    xmldom::stripDocument(m_node);
    tree->hold(m_node);
}

std::string XMLDOMNode::XMLStringWithOptions(uint32_t options) const {
    if (!m_node)
        return {};
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer)
        return {};
    // This is a libxml2 setting that other serialising reads as well, so it is saved and put back
    // after the dump. Without kCompactEmptyElement an empty element is written as a start and an
    // end tag.
    const int savedNoEmptyTags = xmlSaveNoEmptyTags;
    xmlSaveNoEmptyTags = (options & kCompactEmptyElement) ? 0 : 1;
    const int format = (options & kPrettyPrint) ? 1 : 0;
    if (format)
        xmlIndentTreeOutput = 1;
    // A namespace is written by libxml2 as its element writes it: the URI as stored, which
    // setStringValue keeps escaped, so that it is escaped once, never twice.
    xmlNodeDump(buffer, kind() == kNamespace ? nullptr : m_node->doc, m_node, 0, format);
    xmlSaveNoEmptyTags = savedNoEmptyTags;
    std::string dumped = text(xmlBufferContent(buffer));
    xmlBufferFree(buffer);
    // Whitespace around a text node is part of its content and is kept; for other kinds it is only
    // layout.
    return kind() == kText ? dumped : trimmed(dumped);
}

// Built from the node upwards, each step put in front of what is already there. An attribute
// version of the root gives "/notice[1]/@version".
std::string XMLDOMNode::XPath() const {
    if (!m_node || kind() == kDocument)
        return {};
    std::string path;
    xmlNodePtr node = m_node;
    if (kind() == kNamespace) {
        path = "namespace::" + text(asNamespace(m_node)->prefix);
        node = namespaceParent();
        if (!node)
            return path;
        path = "/" + path;
    } else if (kind() == kAttribute) {
        path = std::string(1, '@').append(text(node->name));
        if (!node->parent)
            return path;
        path = "/" + path;
        node = node->parent;
    }
    for (; node && node->type != XML_DOCUMENT_NODE; node = node->parent) {
        // The top of a free-standing tree gets neither slash nor position, so the same child reads
        // "notice/error[1]" there and "/notice[1]/error[1]" inside a document.
        if (!node->parent && !node->doc)
            return text(node->name) + path;
        // Only siblings of the same kind count: text and comment nodes are named too ("text",
        // "comment"), and counting them would point an element of that name at the wrong one.
        int position = 1;
        // Positions count from 1, as XPath does. An error element after two others and a comment
        // gets 3, since the comment is skipped.
        for (xmlNodePtr s = node->prev; s; s = s->prev)
            if (s->type == node->type && xmlStrEqual(s->name, node->name))
                ++position;
        path = std::string(1, '/')
                   .append(text(node->name))
                   .append(1, '[')
                   .append(std::to_string(position))
                   .append(1, ']')
                   .append(path);
    }
    return path;
}

// There are three outcomes: an Error if the query fails, nullopt for a kind that cannot be
// queried, and otherwise a list, which is empty when nothing matches.
platform::Expected<std::optional<std::vector<XMLDOMNode>>>
XMLDOMNode::nodesForXPath(const std::string& expression) const {
    xmldom::captureErrorsOnThisThread();
    if (!m_node || (!isTreeNode() && kind() != kDocument))
        return std::optional<std::vector<XMLDOMNode>>();
    std::vector<XMLDOMNode> found;
    xmlDocPtr document = kind() == kDocument ? reinterpret_cast<xmlDocPtr>(m_node) : m_node->doc;
    xmlNodePtr borrowedTop = nullptr;
    if (!document) {
        // A free-standing tree is queried inside a document of its own for the time of the query,
        // with the tree's top as its root: rooted at the node itself, the document would take the
        // node out of its tree.
        borrowedTop = m_node;
        while (borrowedTop->parent)
            borrowedTop = borrowedTop->parent;
        document = xmlNewDoc(nullptr);
        document->children = document->last = borrowedTop;
        borrowedTop->parent = reinterpret_cast<xmlNodePtr>(document);
        // The nodes must name the temporary document as their own while they are searched through
        // its context.
        xmlSetTreeDoc(borrowedTop, document);
    }
    xmlXPathContextPtr context = xmlXPathNewContext(document);
    std::optional<platform::Error> failure;
    if (!context) {
        failure = xmldom::error(1, "could not query");
    } else {
        // Relative expressions start from this node, while those beginning with "/" start from the
        // document.
        context->node = m_node;
        // Only prefixed declarations are registered: in XPath 1.0 a name without prefix means no
        // namespace, so a default namespace could not be reached by registering it.
        if (xmlNodePtr first = document->children; first && first->type == XML_ELEMENT_NODE)
            for (xmlNsPtr ns = first->nsDef; ns; ns = ns->next)
                if (ns->prefix)
                    xmlXPathRegisterNs(context, ns->prefix, ns->href);
        xmlXPathObjectPtr result = xmlXPathEvalExpression(utf8(expression), context);
        if (!result) {
            failure = lastError().value_or(xmldom::error(1, "XPath evaluation failed"));
        } else {
            // An expression such as "count(error)" gives a number and no node set, which leaves
            // the list empty without being an error.
            if (result->nodesetval)
                for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
                    xmlNodePtr node = result->nodesetval->nodeTab[i];
                    // Namespace nodes in a result are copies that go with it.
                    if (node->type != XML_NAMESPACE_DECL)
                        found.push_back(wrap(node));
                }
            // Frees the result and its node set but not the tree nodes listed in it, so the
            // wrappers already collected stay valid.
            xmlXPathFreeObject(result);
        }
        xmlXPathFreeContext(context);
    }
    if (borrowedTop) {
        // The borrowed tree must be unhooked before xmlFreeDoc, which would otherwise free it
        // along with the document. The failure is returned only after this, so a bad expression
        // also leaves the tree as it was.
        document->children = document->last = nullptr;
        borrowedTop->parent = nullptr;
        xmlSetTreeDoc(borrowedTop, nullptr);
        xmlFreeDoc(document);
    }
    if (failure)
        return *failure;
    return std::optional(std::move(found));
}

// Each kind needs its own libxml2 copy call, as the structs differ. Results go through adopt and
// so get a Tree of their own: the copy shares no lifetime with the source.
XMLDOMNode XMLDOMNode::copy() const {
    if (!m_node)
        return XMLDOMNode();
    if (kind() == kDocument)
        return adopt(reinterpret_cast<xmlNodePtr>(xmlCopyDoc(reinterpret_cast<xmlDocPtr>(m_node), 1)));
    if (kind() == kNamespace)
        return adopt(reinterpret_cast<xmlNodePtr>(xmlCopyNamespace(asNamespace(m_node))));
    if (kind() == kAttribute)
        return adopt(
            reinterpret_cast<xmlNodePtr>(xmlCopyProp(nullptr, reinterpret_cast<xmlAttrPtr>(m_node))));
    if (kind() == kDTD)
        return adopt(reinterpret_cast<xmlNodePtr>(xmlCopyDtd(reinterpret_cast<xmlDtdPtr>(m_node))));
    if (!isTreeNode())
        return XMLDOMNode();
    // A copy made outside any document, so that it owns its strings.
    return adopt(xmlDocCopyNode(m_node, nullptr, 1));
}

// Splits the stored name at its first colon and does not consult the node's namespace: "a:b:c"
// gives "b:c" here and "a" from prefix(). A namespace's name is already its prefix and is returned
// whole.
std::string XMLDOMNode::localName() const {
    if (kind() == kNamespace)
        return name().value_or("");
    const std::string full = name().value_or("");
    const size_t colon = full.find(':');
    return colon == std::string::npos ? full : full.substr(colon + 1);
}

std::string XMLDOMNode::prefix() const {
    if (kind() == kNamespace)
        return {};
    const std::string full = name().value_or("");
    const size_t colon = full.find(':');
    return colon == std::string::npos ? std::string() : full.substr(0, colon);
}
