#include "diagnostics/xml/XMLDOMTree.h"

#include "diagnostics/xml/XMLDOMNode.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <libxml/xmlerror.h>
#include <optional>
#include <string>

namespace xmldom {

namespace {

void freeStanding(xmlNodePtr node) {
    switch (node->type) {
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        xmlFreeDoc(reinterpret_cast<xmlDocPtr>(node));
        break;
    case XML_NAMESPACE_DECL:
        xmlFreeNs(reinterpret_cast<xmlNsPtr>(node));
        break;
    case XML_ATTRIBUTE_NODE:
        xmlFreeProp(reinterpret_cast<xmlAttrPtr>(node));
        break;
    case XML_DTD_NODE:
        xmlFreeDtd(reinterpret_cast<xmlDtdPtr>(node));
        break;
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
        xmlFreeNode(node);
        break;
    default:
        // Only a node the model never makes gets here (a declaration or an entity reference
        // taken out of a parsed document): it is left, as freeing it as a tree node could free
        // what its document's DTD still holds.
        platform::log("Cannot free unknown node type: " + std::to_string(int(node->type)));
        break;
    }
}

thread_local std::optional<platform::Error> t_lastError;

void keepError(void*, xmlErrorPtr error) {
    if (!error) {
        t_lastError.reset();
        return;
    }
    std::string message = error->message ? error->message : "";
    size_t first = message.find_first_not_of(" \t\r\n");
    size_t last = message.find_last_not_of(" \t\r\n");
    message = first == std::string::npos ? std::string() : message.substr(first, last - first + 1);
    t_lastError = xmldom::error(error->code, message);
}

} // namespace

Tree::~Tree() {
    // Documents last: nothing else may still point into one when it goes.
    // Which nodes stand alone is read before anything is freed: a linked node goes with its top.
    std::vector<xmlNodePtr> tops;
    std::copy_if(standing.begin(), standing.end(), std::back_inserter(tops),
                 [](xmlNodePtr n) { return n->type == XML_NAMESPACE_DECL || !n->parent; });
    std::stable_partition(tops.begin(), tops.end(),
                          [](xmlNodePtr n) { return n->type != XML_DOCUMENT_NODE; });
    for (xmlNodePtr node : tops)
        freeStanding(node);
}

std::shared_ptr<Tree> Tree::resolve(std::shared_ptr<Tree> tree) {
    while (tree && tree->forward)
        tree = tree->forward;
    return tree;
}

std::shared_ptr<Tree> Tree::holding(xmlNodePtr node) {
    auto tree = std::make_shared<Tree>();
    tree->hold(node);
    return tree;
}

void Tree::hold(xmlNodePtr node) {
    if (node && std::find(standing.begin(), standing.end(), node) == standing.end())
        standing.push_back(node);
}

void Tree::release(xmlNodePtr node) {
    standing.erase(std::remove(standing.begin(), standing.end(), node), standing.end());
}

void Tree::merge(const std::shared_ptr<Tree>& from, const std::shared_ptr<Tree>& into) {
    if (from == into)
        return;
    for (xmlNodePtr node : from->standing)
        into->hold(node);
    from->standing.clear();
    from->forward = into;
}

void stripDocument(xmlNodePtr node) {
    if (node && node->doc)
        xmlSetTreeDoc(node, nullptr);
}

platform::Error error(int code, std::string message) {
    return platform::Error{code, std::move(message), XMLDOMNode::kErrorDomain};
}

void captureErrorsOnThisThread() {
    thread_local bool installed = false;
    if (installed)
        return;
    installed = true;
    initGenericErrorDefaultFunc(nullptr);
    xmlSetStructuredErrorFunc(nullptr, keepError);
}

} // namespace xmldom

std::optional<platform::Error> XMLDOMNode::lastError() {
    xmldom::captureErrorsOnThisThread();
    return xmldom::t_lastError;
}
