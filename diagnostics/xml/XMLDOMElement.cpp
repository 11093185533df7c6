/*
 * Edits and searches the children, attributes and namespace declarations of one libxml2 element,
 * working directly on libxml2's linked lists. Adding checks that the node is free-standing, links
 * it in, merges the tree it came from into this element's tree and points the caller's wrapper at
 * that tree. Removal goes through retire or retireNamespace, and the setters clear the old list
 * before adding one by one. Searches walk the raw lists and hand out wrappers. When m_node is null
 * the element is invalid: the edits that return a result report misuse, and searches come back
 * empty.
 */
#include "diagnostics/xml/XMLDOMElement.h"

#include "diagnostics/xml/XMLDOMDocument.h"
#include "diagnostics/xml/XMLDOMTree.h"

#include <libxml/tree.h>

namespace {

// Decides which children count towards an index. Other kinds, such as entity references, can sit
// in the same list but are skipped by insertChild, addChild and removeChildAtIndex, so those three
// must share this test.
bool isTreeKind(int kind) {
    return kind == XML_ELEMENT_NODE || kind == XML_TEXT_NODE || kind == XML_CDATA_SECTION_NODE ||
           kind == XML_PI_NODE || kind == XML_COMMENT_NODE;
}

platform::Error misuse(const std::string& message) {
    return xmldom::error(-1, message);
}

// Links by hand: libxml2's own linking merges adjacent text nodes and frees one of them, which
// would leave its wrapper pointing at freed memory.
void linkBefore(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before) {
    // The child's own links are set first, because before->prev and parent->last still hold the
    // old neighbour at this point. Inserting B before C in A, C gives B the prev A; then A->next
    // and C->prev are turned to B. A null `before` appends.
    child->parent = parent;
    child->next = before;
    child->prev = before ? before->prev : parent->last;
    if (child->prev)
        child->prev->next = child;
    else
        parent->children = child;
    if (before)
        before->prev = child;
    else
        parent->last = child;
    // Each libxml2 node carries its own document pointer, so the whole subtree has to be switched
    // when it comes from another document.
    if (child->doc != parent->doc)
        xmlSetTreeDoc(child, parent->doc);
}

// The first attribute called `name`: by its own name or, in a namespace with a prefix, also by
// "prefix:name" when `qualifiedToo`.
xmlAttrPtr attributeNamed(xmlNodePtr element, const std::string& name, bool qualifiedToo) {
    for (xmlAttrPtr a = element ? element->properties : nullptr; a; a = a->next) {
        const std::string own = reinterpret_cast<const char*>(a->name);
        const bool prefixed = a->ns && a->ns->prefix;
        // With `qualifiedToo`, an attribute id in prefix p answers to both "id" and "p:id".
        // Without it, a prefixed attribute matches nothing, not even its own name.
        if (prefixed ? qualifiedToo &&
                           (own == name || reinterpret_cast<const char*>(a->ns->prefix) + (":" + own) == name)
                     : own == name)
            return a;
    }
    return nullptr;
}

} // namespace

XMLDOMElement::XMLDOMElement(const XMLDOMNode& node) : XMLDOMNode(node) {
    // The base is copied before the kind is known, so a wrong kind is undone here. The tree goes
    // too, so that an invalid element does not hold on to it.
    if (kind() != kElement) {
        m_node = nullptr;
        m_tree.reset();
    }
}

platform::Expected<XMLDOMElement> XMLDOMElement::fromXMLString(const std::string& text) {
    auto document = XMLDOMDocument::fromXMLString(text);
    if (!document)
        return document.error();
    auto root = document->rootElement();
    if (!root)
        return xmldom::error(1, "the document has no root element");
    // The root's parent is the document, and insertChild refuses a child that has a parent, so the
    // root is detached before it is handed out.
    root->detach();
    return *root;
}

platform::Expected<void> XMLDOMElement::addAttribute(XMLDOMNode& attribute) {
    if (!m_node)
        return misuse("Not an element");
    if (attribute.m_node && attribute.m_node->parent)
        return misuse("Cannot add an attribute with a parent; detach or copy first");
    if (attribute.kind() != kAttribute)
        return misuse("Not an attribute");
    // Only an attribute of the very same name goes: one of that name in a namespace is another.
    if (xmlAttrPtr same = attributeNamed(m_node, *attribute.name(), false))
        retire(reinterpret_cast<xmlNodePtr>(same));
    auto attr = reinterpret_cast<xmlAttrPtr>(attribute.m_node);
    attr->parent = m_node;
    attr->next = nullptr;
    attr->prev = nullptr;
    // Appends at the end of the list. This runs after the same-named attribute has been retired,
    // so `last` cannot be the one being replaced.
    if (!m_node->properties) {
        m_node->properties = attr;
    } else {
        xmlAttrPtr last = m_node->properties;
        while (last->next)
            last = last->next;
        last->next = attr;
        attr->prev = last;
    }
    if (attr->doc != m_node->doc)
        xmlSetTreeDoc(attribute.m_node, m_node->doc);
    // The attribute now hangs in this element's tree, so its former tree is merged into that one
    // and the caller's wrapper follows. The wrapper stays usable for the linked node.
    auto into = xmldom::Tree::resolve(m_tree);
    xmldom::Tree::merge(xmldom::Tree::resolve(attribute.m_tree), into);
    attribute.m_tree = into;
    return {};
}

platform::Expected<void> XMLDOMElement::insertChild(XMLDOMNode& child, size_t index) {
    if (!m_node)
        return misuse("Not an element");
    if (child.m_node && child.m_node->parent)
        return misuse("Cannot add a child that has a parent; detach or copy first");
    if (!isTreeKind(child.kind()))
        return misuse(
            "Elements can only have text, elements, processing instructions, and comments as children");
    // Linking an ancestor below its own descendant would make a cycle no walk of the tree ends.
    for (xmlNodePtr up = m_node; up; up = up->parent)
        if (up == child.m_node)
            return misuse("Cannot add a node as a child of itself or of its own descendant");
    // Only tree kinds are collected, so `index` refers to this filtered list and not to the raw
    // one.
    std::vector<xmlNodePtr> treeChildren;
    for (xmlNodePtr n = m_node->children; n; n = n->next)
        if (isTreeKind(n->type))
            treeChildren.push_back(n);
    if (index > treeChildren.size())
        return misuse("index (" + std::to_string(index) + ") beyond bounds (" +
                      std::to_string(treeChildren.size()) + ")");
    // With a text, an entity reference and an element as children, index 1 means the element, so
    // the new node lands after the reference. An index equal to the count passes null and appends
    // behind the last raw child.
    linkBefore(m_node, child.m_node, index < treeChildren.size() ? treeChildren[index] : nullptr);
    auto into = xmldom::Tree::resolve(m_tree);
    xmldom::Tree::merge(xmldom::Tree::resolve(child.m_tree), into);
    child.m_tree = into;
    return {};
}

// Counts as insertChild does, so the index equals its list's size and passes the bounds check. An
// invalid element counts 0 and gets its error from insertChild.
platform::Expected<void> XMLDOMElement::addChild(XMLDOMNode& child) {
    size_t count = 0;
    for (xmlNodePtr n = m_node ? m_node->children : nullptr; n; n = n->next)
        count += isTreeKind(n->type) ? 1 : 0;
    return insertChild(child, count);
}

void XMLDOMElement::removeChildAtIndex(size_t index) {
    size_t position = 0;
    for (xmlNodePtr n = m_node ? m_node->children : nullptr; n; n = n->next) {
        if (!isTreeKind(n->type))
            continue;
        // An index past the last counted child falls out of the loop and changes nothing.
        if (position++ == index) {
            // Returns straight after retiring, since the loop's step would read n->next from a
            // node that has left the list.
            retire(n);
            return;
        }
    }
}

platform::Expected<void> XMLDOMElement::setChildren(std::vector<XMLDOMNode>& children) {
    if (!m_node)
        return misuse("Not an element");
    // Rereads the head each time, so it relies on retire unlinking the node. Children of every
    // kind go, not only those isTreeKind accepts.
    while (m_node->children)
        retire(m_node->children);
    // Stops at the first child that is refused. Those added before it stay, and the old children
    // are already gone.
    for (auto& child : children)
        if (auto added = addChild(child); !added)
            return added;
    return {};
}

std::vector<XMLDOMNode> XMLDOMElement::attributes() const {
    std::vector<XMLDOMNode> result;
    for (xmlAttrPtr a = m_node ? m_node->properties : nullptr; a; a = a->next)
        result.push_back(wrap(reinterpret_cast<xmlNodePtr>(a)));
    return result;
}

std::map<std::string, std::string> XMLDOMElement::attributesAsDictionary() const {
    std::map<std::string, std::string> result;
    // A missing name or value is stored as an empty string, and assigning through operator[] lets
    // a later attribute overwrite an earlier one.
    for (const XMLDOMNode& attribute : attributes())
        result[attribute.name().value_or("")] = attribute.stringValue().value_or("");
    return result;
}

std::optional<XMLDOMNode> XMLDOMElement::attributeForName(const std::string& name) const {
    if (xmlAttrPtr a = attributeNamed(m_node, name, true))
        return wrap(reinterpret_cast<xmlNodePtr>(a));
    return std::nullopt;
}

// Takes away one attribute per call, the first match. With a:id and b:id in that order, "id"
// removes a:id and leaves b:id.
void XMLDOMElement::removeAttributeForName(const std::string& name) {
    if (auto attribute = attributeForName(name))
        retire(attribute->m_node);
}

platform::Expected<void> XMLDOMElement::setAttributes(std::vector<XMLDOMNode>& attributes) {
    if (!m_node)
        return misuse("Not an element");
    while (m_node->properties)
        retire(reinterpret_cast<xmlNodePtr>(m_node->properties));
    // As in setChildren, a refusal ends the loop with the earlier attributes added and the former
    // ones gone.
    for (auto& attribute : attributes)
        if (auto added = addAttribute(attribute); !added)
            return added;
    return {};
}

namespace {

std::string fullName(xmlNodePtr node) {
    std::string name = node->name ? reinterpret_cast<const char*>(node->name) : "";
    if (node->ns && node->ns->prefix)
        name = std::string(reinterpret_cast<const char*>(node->ns->prefix)) + ":" + name;
    return name;
}

// Cuts at the first colon: "p:item" gives "item", and a name without a colon comes back whole.
std::string afterColon(const std::string& name) {
    const size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

bool hasURI(xmlNodePtr node, const std::string& URI) {
    return node->ns && node->ns->href && URI == reinterpret_cast<const char*>(node->ns->href);
}

// Without a URI the full name must be equal; with one, a prefixed name matches by full name or
// by local name in that namespace, an unprefixed one by name in that namespace.
bool matches(xmlNodePtr node, const std::string& name, const std::optional<std::string>& URI) {
    const std::string full = fullName(node);
    if (!URI)
        return full == name;
    // For "p:item" with URI U, a child written "q:item" or plain "item" matches as long as its
    // namespace is U, because the local names agree. A child literally named "p:item" matches
    // whatever its URI.
    if (name.find(':') != std::string::npos)
        return full == name || (afterColon(full) == afterColon(name) && hasURI(node, *URI));
    return full == name && hasURI(node, *URI);
}

// libxml2 stores a default namespace with a null prefix, which callers here express as an empty
// string.
bool samePrefix(xmlNsPtr ns, const std::string& prefix) {
    return prefix.empty() ? ns->prefix == nullptr
                          : ns->prefix && prefix == reinterpret_cast<const char*>(ns->prefix);
}

} // namespace

std::vector<XMLDOMElement> XMLDOMElement::elementsForName(const std::string& name) const {
    std::vector<XMLDOMElement> result;
    std::optional<std::string> URI;
    // The prefix is looked up from this element upwards, not on the children. If it is not
    // declared there, URI stays unset and only children with exactly that full name match.
    if (name.find(':') != std::string::npos)
        if (auto ns = resolveNamespaceForName(name))
            URI = ns->stringValue();
    for (xmlNodePtr n = m_node ? m_node->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && matches(n, name, URI))
            result.emplace_back(wrap(n));
    return result;
}

std::vector<XMLDOMElement> XMLDOMElement::elementsForLocalName(const std::string& localName,
                                                               const std::string& URI) const {
    std::vector<XMLDOMElement> result;
    if (localName.empty())
        return result;
    // A prefix found in scope makes the name qualified, so matches() accepts children of that
    // namespace under other prefixes or none. Without one, the bare name is used and only
    // unprefixed children in the namespace match.
    const auto prefix = resolvePrefixForNamespaceURI(URI);
    const std::string name = prefix ? *prefix + ":" + localName : localName;
    for (xmlNodePtr n = m_node ? m_node->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && matches(n, name, URI))
            result.emplace_back(wrap(n));
    return result;
}

std::optional<XMLDOMElement> XMLDOMElement::elementForLocalName(const std::string& localName,
                                                                const std::string& URI) const {
    auto all = elementsForLocalName(localName, URI);
    if (all.empty())
        return std::nullopt;
    return all.front();
}

std::vector<XMLDOMNode> XMLDOMElement::namespaces() const {
    std::vector<XMLDOMNode> result;
    // An xmlNs has no link to its element, so the declaring element is passed along with it.
    for (xmlNsPtr ns = m_node ? m_node->nsDef : nullptr; ns; ns = ns->next)
        result.push_back(wrapNamespace(ns, m_node));
    return result;
}

std::optional<XMLDOMNode> XMLDOMElement::namespaceForPrefix(const std::string& prefix) const {
    if (!m_node)
        return std::nullopt;
    if (prefix.empty()) {
        if (!m_node->ns)
            return std::nullopt;
        // The declaring element, when it is this one or an ancestor.
        for (xmlNodePtr n = m_node; n && n->type == XML_ELEMENT_NODE; n = n->parent)
            for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next)
                if (ns == m_node->ns)
                    return wrapNamespace(ns, n);
        // The element's namespace is declared neither here nor on an ancestor element, so the
        // wrapper gets no owner.
        return wrapNamespace(m_node->ns, nullptr);
    }
    // A non-empty prefix is looked up on this element alone; resolveNamespaceForName is the one
    // that also climbs to the ancestors.
    for (xmlNsPtr ns = m_node->nsDef; ns; ns = ns->next)
        if (samePrefix(ns, prefix))
            return wrapNamespace(ns, m_node);
    return std::nullopt;
}

platform::Expected<void> XMLDOMElement::addNamespace(XMLDOMNode& ns) {
    if (!m_node)
        return misuse("Not an element");
    // For a namespace, m_node really points to an xmlNs, which has no parent field. The kind test
    // must therefore come before m_node->parent is read, and namespaceParent() answers for
    // namespaces instead.
    if (ns.namespaceParent() || (ns.kind() != kNamespace && ns.m_node && ns.m_node->parent))
        return misuse("Cannot add a namespace with a parent; detach or copy first");
    if (ns.kind() != kNamespace)
        return misuse("Not a namespace");
    auto declared = reinterpret_cast<xmlNsPtr>(ns.m_node);
    const std::string prefix = declared->prefix ? reinterpret_cast<const char*>(declared->prefix) : "";
    for (xmlNsPtr same = m_node->nsDef; same; same = same->next)
        if (samePrefix(same, prefix)) {
            // The loop must end here, because `same` has just been retired and its next pointer is
            // not to be followed.
            retireNamespace(m_node, same);
            break;
        }
    declared->next = nullptr;
    // Walking the address of each link lets an empty list and a filled one share the same append:
    // `link` ends at nsDef itself or at the last declaration's next.
    xmlNsPtr* link = &m_node->nsDef;
    while (*link)
        link = &(*link)->next;
    *link = declared;
    if (!declared->prefix)
        m_node->ns = declared;
    auto into = xmldom::Tree::resolve(m_tree);
    xmldom::Tree::merge(xmldom::Tree::resolve(ns.m_tree), into);
    // The declaration now sits on nsDef, which libxml2 frees together with the element. The merge
    // comes first, so that `into` is the tree asked to release it.
    into->release(ns.m_node);
    ns.m_tree = into;
    // Records the owner in the wrapper, since the xmlNs cannot.
    ns.m_nsParent = m_node;
    return {};
}

void XMLDOMElement::removeNamespaceForPrefix(const std::string& prefix) {
    for (xmlNsPtr ns = m_node ? m_node->nsDef : nullptr; ns; ns = ns->next)
        if (samePrefix(ns, prefix)) {
            retireNamespace(m_node, ns);
            return;
        }
}

platform::Expected<void> XMLDOMElement::setNamespaces(std::vector<XMLDOMNode>& namespaces) {
    if (!m_node)
        return misuse("Not an element");
    while (m_node->nsDef)
        retireNamespace(m_node, m_node->nsDef);
    // The element's own namespace may have been one of the retired declarations, so the pointer is
    // cleared. An element known as "p:item" is then plain "item" until a namespace without prefix
    // in the new list sets it again.
    m_node->ns = nullptr;
    for (auto& ns : namespaces)
        if (auto added = addNamespace(ns); !added)
            return added;
    return {};
}

std::optional<XMLDOMNode> XMLDOMElement::resolveNamespaceForName(const std::string& name) const {
    const size_t colon = name.find(':');
    const std::string prefix = colon == std::string::npos ? std::string() : name.substr(0, colon);
    // The nearest declaration wins, so an inner one hides an outer one with the same prefix. The
    // climb ends at the document, which is not an element node.
    for (xmlNodePtr n = m_node; n && n->type == XML_ELEMENT_NODE; n = n->parent)
        for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next)
            if (samePrefix(ns, prefix))
                return wrapNamespace(ns, n);
    return std::nullopt;
}

// Default declarations are passed over, as they have no prefix to return; a URI bound only that
// way gives nullopt.
std::optional<std::string> XMLDOMElement::resolvePrefixForNamespaceURI(const std::string& URI) const {
    for (xmlNodePtr n = m_node; n && n->type == XML_ELEMENT_NODE; n = n->parent)
        for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next)
            if (ns->prefix && ns->href && URI == reinterpret_cast<const char*>(ns->href))
                return std::string(reinterpret_cast<const char*>(ns->prefix));
    return std::nullopt;
}

XMLDOMElement XMLDOMElement::elementWithNameAndXmlns(const std::string& name, const std::string& URI) {
    XMLDOMElement element = elementWithName(name);
    element.setXmlns(URI);
    return element;
}

// Reports the namespace the element itself is in, which may be declared on an ancestor or carry a
// prefix.
std::optional<std::string> XMLDOMElement::xmlns() const {
    if (auto ns = namespaceForPrefix(""))
        return ns->stringValue();
    return std::nullopt;
}

// addNamespace replaces a default declaration already present and makes the new one the element's
// own. Its result is dropped, so an invalid element is silently left alone.
void XMLDOMElement::setXmlns(const std::string& URI) {
    XMLDOMNode ns = namespaceWithName("", URI);
    (void)addNamespace(ns);
}

std::optional<XMLDOMElement> XMLDOMElement::elementForName(const std::string& name) const {
    auto all = elementsForName(name);
    if (all.empty())
        return std::nullopt;
    return all.front();
}

// The local wrapper ends with this call, while the node stays linked in the element's tree. Errors
// from addAttribute are dropped.
void XMLDOMElement::addAttributeWithName(const std::string& name, const std::string& value) {
    XMLDOMNode attribute = attributeWithName(name, value);
    (void)addAttribute(attribute);
}
