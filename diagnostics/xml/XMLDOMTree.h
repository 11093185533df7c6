#pragma once

// What keeps the libxml2 nodes of the document model alive (XMLDOMNode.h). Not for use outside
// diagnostics/xml.
//
// One Tree holds every node that stands alone in a family of connected nodes: what a factory
// made, a parsed document, a detached or retired node. When two families meet (a node of one is
// linked into the other) the first hands all its nodes to the second and forwards to it, so a
// wrapper of either keeps the merged family alive; forwarding only ever points at a family that
// has not forwarded, so no cycle can form. When the family goes, each of its nodes that still
// has no parent is freed, with everything below it.

#include "platform/foundation/Expected.h"

#include <libxml/tree.h>
#include <memory>
#include <string>
#include <vector>

namespace xmldom {

struct Tree {
    ~Tree();

    // Follows the forwarding chain to the family that holds the nodes now.
    static std::shared_ptr<Tree> resolve(std::shared_ptr<Tree> tree);
    static std::shared_ptr<Tree> holding(xmlNodePtr node);
    // Makes `from` part of `into` (both resolved); nothing when they are one family already.
    static void merge(const std::shared_ptr<Tree>& from, const std::shared_ptr<Tree>& into);
    void hold(xmlNodePtr node);
    // A held namespace linked into an element goes with the element from then on.
    void release(xmlNodePtr node);

    std::vector<xmlNodePtr> standing;
    std::shared_ptr<Tree> forward;
};

// Clears the document links of a subtree (a node leaving a document).
void stripDocument(xmlNodePtr node);
// The thread's libxml2 errors are captured for lastError(); libxml2's generic messages (those
// outside its error records) go to its default handler, which prints them.
void captureErrorsOnThisThread();
// An error of the model: every one it returns carries the model's domain, so that a caller can
// tell it from a file's or a peer's error of the same code.
platform::Error error(int code, std::string message);

} // namespace xmldom
