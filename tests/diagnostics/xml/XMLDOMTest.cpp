/*
 * Checks the XMLDOM classes, which wrap libxml2 nodes, by building, parsing, changing, querying
 * and serialising small trees. A wrapper is a handle on a node and not a copy of it, so a change
 * made through one is seen through the others, and a tree lives on while a wrapper of one of its
 * nodes remains. Linking needs a node without a parent; a linked one has to be detached or copied
 * first. Misuse comes back as an error result and leaves the tree unchanged. Failures inside
 * libxml2 are read from the thread's last error, which later calls can replace.
 */
#include "diagnostics/xml/XMLDOMDocument.h"
#include "diagnostics/xml/XMLDOMElement.h"
#include "diagnostics/xml/XMLDOMTree.h"
#include "platform/foundation/Log.h"

#include <functional>
#include <gtest/gtest.h>
#include <libxml/xmlerror.h>
#include <map>
#include <memory>

namespace {

TEST(XMLDOMTest, textIsEscapedOnTheWayOutAndReadBackUnchanged) {
    // The text ends in a carriage return because an XML parser turns a bare one into a line feed.
    // It has to be written as &#13; to come back unchanged. The quotation marks need no escaping
    // in text, but the attribute below has them inside its quoted value.
    const std::string text = "a < b & \"c\" > d\r";
    XMLDOMElement element = XMLDOMNode::elementWithName("message", text);
    EXPECT_EQ(element.XMLString(), "<message>a &lt; b &amp; \"c\" &gt; d&#13;</message>");
    EXPECT_EQ(element.stringValue(), text);
    XMLDOMNode attribute = XMLDOMNode::attributeWithName("method", "x<y & \"z\"");
    ASSERT_TRUE(element.addAttribute(attribute));
    auto reparsed = XMLDOMElement::fromXMLString(element.XMLString());
    ASSERT_TRUE(reparsed.ok());
    EXPECT_EQ(reparsed->stringValue(), text);
    EXPECT_EQ(reparsed->attributeForName("method")->stringValue(), "x<y & \"z\"");
}

struct SerialisationCase {
    const char* name;
    uint32_t options;
    const char* expected;
};

TEST(XMLDOMTest, emptyElementsAndWhiteSpaceFollowTheOptions) {
    // The default writes both tags even for an empty element; the short form has to be asked for.
    constexpr SerialisationCase kCases[] = {
        {"open and close tags by default", 0, "<url></url>"},
        {"self-closing when compact", XMLDOMNode::kCompactEmptyElement, "<url/>"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XMLDOMNode::elementWithName("url").XMLStringWithOptions(c.options), c.expected);
    }
    // White space at the ends is part of the value: it is not trimmed, whether the text stands
    // alone or inside an element.
    EXPECT_EQ(XMLDOMNode::textWithStringValue("  padded  ").XMLString(), "  padded  ");
    EXPECT_EQ(XMLDOMNode::elementWithName("e", "  padded  ").XMLString(), "<e>  padded  </e>");
    EXPECT_EQ(XMLDOMNode::commentWithStringValue("note").XMLString(), "<!--note-->");
}

// libxml2's own record of the thread's last error, as the model must hand it on.
struct LibraryRecord {
    int code;
    std::string message;
};
LibraryRecord libraryRecord() {
    // The record belongs to libxml2 and changes with its next error, so the code and the message
    // are copied out at once.
    const xmlError* record = xmlGetLastError();
    if (!record)
        return {0, ""};
    std::string message = record->message ? record->message : "";
    // libxml2 ends its messages with a line break, while the model hands them on trimmed. The same
    // trimming here makes the two comparable, and a message of white space alone becomes empty.
    const size_t first = message.find_first_not_of(" \t\r\n");
    const size_t last = message.find_last_not_of(" \t\r\n");
    return {record->code, first == std::string::npos ? "" : message.substr(first, last - first + 1)};
}

struct FailureCase {
    const char* name;
    // The failure is a function and not a stored error, so that it happens inside the loop. The
    // thread's last error then belongs to the case being checked and not to the last one in the
    // table.
    std::function<platform::Error()> fail;
    // With no message given, the failure is libxml2's: its code and message are the thread's record.
    int code;
    const char* message;
};

TEST(XMLDOMTest, everyFailureCarriesTheModelsDomainAndItsCode) {
    // The functions in the table hold copies of what they capture. A shared pointer lets them all
    // work on one element, which stays empty, since the only attempt to add a child to it is
    // refused.
    auto parent = std::make_shared<XMLDOMElement>(XMLDOMNode::elementWithName("p"));
    // The code tells the kinds of failure apart: 0 for no data, 1 for text that is not well
    // formed, -1 for misuse of the tree, and libxml2's own number where the message is left null.
    const FailureCase kCases[] = {
        {"no data", [] { return XMLDOMDocument::fromData({}).error(); }, 0, "no XML data"},
        {"an element from no text", [] { return XMLDOMElement::fromXMLString("").error(); }, 0,
         "no XML data"},
        {"an unclosed element", [] { return XMLDOMDocument::fromXMLString("<notice><error>").error(); }, 1,
         "not well-formed XML"},
        {"the last error of a parse",
         [] {
             (void)XMLDOMDocument::fromXMLString("<notice><error>");
             // The parse result is dropped on purpose. It would carry the model's code 1, whereas
             // the last error keeps libxml2's precise reason.
             return *XMLDOMNode::lastError();
         },
         XML_ERR_TAG_NOT_FINISHED, nullptr},
        {"a query that cannot be read", [parent] { return parent->nodesForXPath("//[").error(); },
         XML_XPATH_EXPR_ERROR, nullptr},
        {"a child past the end", [parent] { return parent->childAtIndex(0).error(); }, -1,
         "index (0) beyond bounds (0)"},
        {"an attribute as a child",
         [parent] {
             XMLDOMNode attribute = XMLDOMNode::attributeWithName("k", "v");
             return parent->addChild(attribute).error();
         },
         -1, "Elements can only have text, elements, processing instructions, and comments as children"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const platform::Error error = c.fail();
        EXPECT_EQ(error.domain, "XMLDOMErrorDomain");
        EXPECT_EQ(error.code, c.code);
        if (c.message) {
            EXPECT_EQ(error.message, c.message);
            continue;
        }
        // Read straight after the failure, before another libxml2 call can replace the record.
        const LibraryRecord record = libraryRecord();
        EXPECT_EQ(error.code, record.code);
        EXPECT_EQ(error.message, record.message);
        EXPECT_FALSE(error.message.empty());
        // Asking again gives the same error, so reading the last error does not use it up.
        EXPECT_EQ(XMLDOMNode::lastError(), error);
    }
}

TEST(XMLDOMTest, parsingDropsBlankTextAndFetchesNoExternalEntity) {
    auto document =
        XMLDOMDocument::fromXMLString("<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>\n"
                                      "<a>\n  <b>one</b>\n  <b>two</b>\n  <c>&x;</c>\n</a>");
    ASSERT_TRUE(document.ok());
    auto root = document->rootElement();
    ASSERT_TRUE(root.has_value());
    // With the blank runs between the tags kept as text nodes there would be seven children: four
    // blanks and three elements.
    EXPECT_EQ(root->childCount(), 3u);
    ASSERT_EQ(root->elementsForName("b").size(), 2u);
    EXPECT_EQ(root->elementsForName("b")[1].stringValue(), "two");
    // The entity names a local file. An empty value shows that the file's contents were not put in
    // its place.
    EXPECT_EQ(root->elementForName("c")->stringValue(), "");
}

TEST(XMLDOMTest, attributesKeepOrderAndASecondOfOneNameReplacesTheFirst) {
    XMLDOMElement line = XMLDOMNode::elementWithName("line");
    line.addAttributeWithName("a", "1");
    line.addAttributeWithName("b", "2");
    // Taken before the replacement, so that this wrapper refers to the attribute that is about to
    // be pushed out.
    XMLDOMNode first = *line.attributeForName("a");
    line.addAttributeWithName("a", "3");
    // The new attribute goes to the end instead of taking over the old one's place, which is why b
    // now comes first.
    EXPECT_EQ(line.XMLString(), "<line b=\"2\" a=\"3\"></line>");
    // The replaced attribute's wrapper stays usable: it is out of the tree, not freed.
    EXPECT_EQ(first.stringValue(), "1");
    EXPECT_FALSE(first.parent().has_value());
}

TEST(XMLDOMTest, aPrefixedAttributeIsFoundByItsNameOrItsQualifiedName) {
    auto element = XMLDOMElement::fromXMLString("<e xmlns:x=\"urn:x\" x:a=\"1\" b=\"2\"/>");
    ASSERT_TRUE(element.ok());
    // The attribute answers to its local name as well as to its name with the prefix. A prefix
    // that does not match, such as y below, finds nothing.
    for (const char* name : {"a", "x:a"}) {
        auto found = element->attributeForName(name);
        ASSERT_TRUE(found.has_value()) << name;
        EXPECT_EQ(found->stringValue(), "1") << name;
    }
    EXPECT_FALSE(element->attributeForName("y:a").has_value());
    // An attribute of that name outside the namespace is another one: both stay.
    element->addAttributeWithName("a", "3");
    // x:a, b and the new a. Replacement compares the namespace as well as the name, so x:a is not
    // pushed out.
    EXPECT_EQ(element->attributes().size(), 3u);
    EXPECT_EQ(element->attributeForName("x:a")->stringValue(), "1");
}

TEST(XMLDOMTest, linkingChecksTheNodeAndChangesNothingOnMisuse) {
    XMLDOMElement parent = XMLDOMNode::elementWithName("p");
    XMLDOMElement child = XMLDOMNode::elementWithName("c");
    ASSERT_TRUE(parent.addChild(child));
    // The child is already linked, even if to this same parent. Linking it again would put one
    // node into the list of children twice.
    auto again = parent.addChild(child);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message, "Cannot add a child that has a parent; detach or copy first");
    XMLDOMNode attribute = XMLDOMNode::attributeWithName("k", "v");
    auto asChild = parent.addChild(attribute);
    ASSERT_FALSE(asChild.ok());
    EXPECT_EQ(asChild.error().message,
              "Elements can only have text, elements, processing instructions, and comments as children");
    XMLDOMNode text = XMLDOMNode::textWithStringValue("t");
    auto asAttribute = parent.addAttribute(text);
    ASSERT_FALSE(asAttribute.ok());
    EXPECT_EQ(asAttribute.error().message, "Not an attribute");
    // An insertion may name the position just past the last child, here 1, but nothing beyond it.
    auto beyond = parent.insertChild(text, 5);
    ASSERT_FALSE(beyond.ok());
    EXPECT_EQ(beyond.error().message, "index (5) beyond bounds (1)");
    // Reading is stricter than inserting: with one child, 0 is the only valid index, so 1 is
    // refused here.
    auto pastTheEnd = parent.childAtIndex(1);
    ASSERT_FALSE(pastTheEnd.ok());
    EXPECT_EQ(pastTheEnd.error().message, "index (1) beyond bounds (1)");
    // The tree still holds only the child linked at the start. The attribute and the text took
    // part in refused calls and were not linked.
    EXPECT_EQ(parent.XMLString(), "<p><c></c></p>");
}

TEST(XMLDOMTest, aNodeIsNeverLinkedBelowItself) {
    XMLDOMElement a = XMLDOMNode::elementWithName("a");
    XMLDOMElement b = XMLDOMNode::elementWithName("b");
    XMLDOMElement c = XMLDOMNode::elementWithName("c");
    ASSERT_TRUE(a.addChild(b));
    ASSERT_TRUE(b.addChild(c));
    struct Case {
        XMLDOMElement* into;
        XMLDOMNode* child;
    };
    // The top element a has no parent, so the check for an existing parent cannot stop it. The
    // ancestors of the receiving element have to be compared with the node: a under itself, under
    // its grandchild c and under its child b.
    for (Case cycle : {Case{&a, &a}, Case{&c, &a}, Case{&b, &a}}) {
        auto added = cycle.into->addChild(*cycle.child);
        ASSERT_FALSE(added.ok());
        EXPECT_EQ(added.error().message, "Cannot add a node as a child of itself or of its own descendant");
        // Insertion is a second way into the tree and has to refuse the same cycles.
        auto inserted = cycle.into->insertChild(*cycle.child, 0);
        EXPECT_FALSE(inserted.ok());
    }
    // Serialising walks the whole tree: it ends, and gives the tree as it was.
    EXPECT_EQ(a.XMLString(), "<a><b><c></c></b></a>");
    EXPECT_FALSE(a.parent().has_value());
    EXPECT_EQ(a.description(), a.XMLString());
}

TEST(XMLDOMTest, childrenAreInsertedReplacedAndRemoved) {
    XMLDOMElement list = XMLDOMNode::elementWithName("l");
    XMLDOMNode one = XMLDOMNode::textWithStringValue("1");
    XMLDOMNode two = XMLDOMNode::textWithStringValue("2");
    XMLDOMElement three = XMLDOMNode::elementWithName("three");
    ASSERT_TRUE(list.addChild(one));
    // libxml2's xmlAddChild merges a text into an adjacent one and frees the added node, which
    // would leave the wrapper of the second text without a node.
    ASSERT_TRUE(list.addChild(two)); // adjacent texts stay two nodes, each wrapper valid
    // Index 2 equals the number of children, so this insertion appends.
    ASSERT_TRUE(list.insertChild(three, 2));
    EXPECT_EQ(list.childCount(), 3u);
    EXPECT_EQ(list.XMLString(), "<l>12<three></three></l>");
    list.removeChildAtIndex(0);
    EXPECT_EQ(one.stringValue(), "1"); // removed, still alive
    EXPECT_EQ(list.XMLString(), "<l>2<three></three></l>");
    std::vector<XMLDOMNode> none;
    // An empty list takes out all the children. The wrappers still held keep their nodes, as the
    // next checks show for the element.
    ASSERT_TRUE(list.setChildren(none));
    EXPECT_EQ(list.childCount(), 0u);
    EXPECT_EQ(three.XMLString(), "<three></three>");
    list.setStringValue("text");
    EXPECT_EQ(list.XMLString(), "<l>text</l>");
}

TEST(XMLDOMTest, aWrapperOfAChildKeepsItsTreeAlive) {
    std::optional<XMLDOMNode> kept;
    {
        // The document and the wrapper of its root are gone at the end of this block. From then on
        // only the wrapper of b keeps the tree.
        auto document = XMLDOMDocument::fromXMLString("<a><b>deep</b></a>");
        ASSERT_TRUE(document.ok());
        kept = document->rootElement()->childAtIndex(0).value();
    }
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->XMLString(), "<b>deep</b>");
    // The parent is still there too: the whole tree is kept, not just the part below the wrapper.
    EXPECT_EQ(kept->parent()->name(), "a");
}

TEST(XMLDOMTest, detachedNodesLiveOnAndCanBeLinkedElsewhere) {
    auto document = XMLDOMDocument::fromXMLString("<a><b>x</b><c/></a>");
    ASSERT_TRUE(document.ok());
    XMLDOMNode b = *document->rootElement()->childAtIndex(0);
    // Takes the node with its contents out of the document. The wrapper goes on referring to it,
    // now as the top of a tree of its own.
    b.detach();
    EXPECT_EQ(document->rootElement()->XMLString(), "<a><c></c></a>");
    XMLDOMElement other = XMLDOMNode::elementWithName("other");
    // Being detached, the node can join a tree that never belonged to the document it was parsed
    // from.
    ASSERT_TRUE(other.addChild(b));
    EXPECT_EQ(other.XMLString(), "<other><b>x</b></other>");
    b.detach();
    ASSERT_TRUE(other.addChild(b)); // back into the same family: no cycle, nothing leaked
    // A path in a tree without a document has no leading slash and its top element has no index.
    // Below the top, the index counts from 1.
    EXPECT_EQ(b.XPath(), "other/b[1]");
}

TEST(XMLDOMTest, queriesFindNodesInDocumentsAndFreeStandingTrees) {
    auto document = XMLDOMDocument::fromXMLString("<n><e k=\"1\">a</e><e k=\"2\">b</e></n>");
    ASSERT_TRUE(document.ok());
    // The answer has two layers. The outer one says whether the query could be carried out, the
    // inner one whether this kind of node can be queried at all; an empty list means that nothing
    // matched.
    auto found = document->nodesForXPath("/n/e[@k='2']");
    ASSERT_TRUE(found.ok() && found->has_value());
    ASSERT_EQ((*found)->size(), 1u);
    EXPECT_EQ((**found)[0].stringValue(), "b");
    // Within a document the path starts with a slash and each step has its position, so the second
    // e is e[2].
    EXPECT_EQ((**found)[0].XPath(), "/n[1]/e[2]");

    XMLDOMElement loose = XMLDOMNode::elementWithName("loose");
    XMLDOMElement inner = XMLDOMNode::elementWithName("inner", "t");
    ASSERT_TRUE(loose.addChild(inner));
    auto relative = loose.nodesForXPath("inner");
    ASSERT_TRUE(relative.ok() && relative->has_value());
    EXPECT_EQ((*relative)->size(), 1u);
    // A leading slash here would show that the query had left the element attached to a document.
    EXPECT_EQ(loose.XPath(), "loose"); // no document left behind

    auto bad = document->nodesForXPath("//[");
    EXPECT_FALSE(bad.ok());
}

TEST(XMLDOMTest, onlyDocumentsAndTreeNodesAreQueriedOthersAnswerNoneWithoutError) {
    auto document = XMLDOMDocument::fromXMLString(
        "<!DOCTYPE r [<!ELEMENT r ANY>]><r xmlns:g=\"urn:g\" k=\"v\"><e>t</e><!--c--></r>");
    ASSERT_TRUE(document.ok());
    XMLDOMElement root = *document->rootElement();
    struct Case {
        const char* name;
        XMLDOMNode node;
        const char* expression;
        std::optional<size_t> found; // none: the answer is none
    };
    // The third case finds 0 nodes, which is an answer, while attributes, namespaces, document
    // types and empty wrappers give none. The relative paths start from the node itself: ".."
    // leads from the text to its element e.
    const Case kCases[] = {
        {"a document", *document, "/r/e", 1},
        {"an element", root, "e", 1},
        {"an element, nothing matching", *root.childAtIndex(0), "e", 0},
        {"a text", *root.childAtIndex(0)->childAtIndex(0), "..", 1},
        {"a comment", *root.childAtIndex(1), "../e", 1},
        {"an attribute", root.attributes().at(0), "//e", std::nullopt},
        {"a namespace", root.namespaces().at(0), "//e", std::nullopt},
        {"a document type", *document->childAtIndex(0), "//e", std::nullopt},
        {"no node", XMLDOMNode(), "//e", std::nullopt},
    };
    // The document type is the document's first child, ahead of the root element. The index points
    // at that row of the table and has to move if rows are added above it.
    ASSERT_EQ(kCases[7].node.kind(), XMLDOMNode::kDTD);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto answer = c.node.nodesForXPath(c.expression);
        ASSERT_TRUE(answer.ok());
        // Keeps the absent answer apart from an empty list, which comparing the sizes alone would
        // not do.
        ASSERT_EQ(answer->has_value(), c.found.has_value());
        if (c.found) {
            EXPECT_EQ((*answer)->size(), *c.found);
        }
    }
}

TEST(XMLDOMTest, libxmlsOwnMessagesBesideItsErrorRecordsArePrinted) {
    XMLDOMElement element = XMLDOMNode::elementWithName("e");
    // Capturing starts just before the query and ends just after it, so that only the query's
    // output is examined. It ends before the first assertion, and a failed check cannot leave
    // standard error redirected.
    testing::internal::CaptureStderr();
    auto answer = element.nodesForXPath("nosuchfunction()");
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(answer.ok());
    // The error record is the thread's last error; the message beside it goes to standard error.
    EXPECT_EQ(XMLDOMNode::lastError()->code, XML_XPATH_UNKNOWN_FUNC_ERROR);
    EXPECT_NE(printed.find("function nosuchfunction not found"), std::string::npos) << printed;
}

TEST(XMLDOMTest, copiesStandAloneAndOutliveTheirOriginal) {
    // Both copies are declared outside the block, so they are used after the document they came
    // from has gone.
    std::optional<XMLDOMNode> copied;
    std::optional<XMLDOMNode> copiedDocument;
    {
        // The prefix b is not declared in this text. The local name and the prefix therefore have
        // to come from the written name "b:c" and not from a namespace.
        auto document = XMLDOMDocument::fromXMLString("<a x=\"1\"><b:c>text</b:c></a>");
        ASSERT_TRUE(document.ok());
        XMLDOMNode inner = *document->rootElement()->childAtIndex(0);
        copied = inner.copy();
        copiedDocument = document->copy();
        EXPECT_EQ(inner.localName(), "c");
        EXPECT_EQ(inner.prefix(), "b");
    }
    EXPECT_FALSE(copied->parent().has_value());
    EXPECT_EQ(copied->XMLString(), "<b:c>text</b:c>");
    EXPECT_EQ(copiedDocument->kind(), XMLDOMNode::kDocument);
    // The original is a temporary that is gone after this statement. The copy has no parent, so it
    // can be linked right away.
    XMLDOMNode attribute = XMLDOMNode::attributeWithName("k", "v").copy();
    XMLDOMElement holder = XMLDOMNode::elementWithName("h");
    ASSERT_TRUE(holder.addAttribute(attribute));
    EXPECT_EQ(holder.XMLString(), "<h k=\"v\"></h>");
}

TEST(XMLDOMTest, aDocumentTypeIsCopiedAndFreedAsOne) {
    std::optional<XMLDOMNode> copied;
    {
        auto document = XMLDOMDocument::fromXMLString("<!DOCTYPE a [<!ELEMENT a (#PCDATA)>]><a>x</a>");
        ASSERT_TRUE(document.ok());
        XMLDOMNode type = document->childAtIndex(0).value();
        ASSERT_EQ(type.kind(), XMLDOMNode::kDTD);
        // The copy has to bring its element declaration along: it is printed below, when the
        // document that held the first one no longer exists.
        copied = type.copy();
    }
    ASSERT_EQ(copied->kind(), XMLDOMNode::kDTD);
    EXPECT_FALSE(copied->parent().has_value());
    EXPECT_EQ(copied->description(), "<!DOCTYPE a [\n<!ELEMENT a (#PCDATA)>\n]>");
}

TEST(XMLDOMTest, aNodeOfAKindTheModelDoesNotKnowIsReportedAndLeft) {
    // A document fragment is a node type of libxml2, number 11, for which the model has no kind of
    // its own.
    xmlNodePtr fragment = xmlNewDocFragment(nullptr);
    {
        platform::LogCapture capture;
        // The tree is handed the fragment and let go at once, which runs its clean-up. Meeting an
        // unknown type, that logs a message and leaves the memory alone.
        xmldom::Tree::holding(fragment).reset();
        EXPECT_TRUE(capture.contains("Cannot free unknown node type: 11"));
    }
    xmlFreeNode(fragment); // still ours: freeing it here is the only free
}

TEST(XMLDOMTest, namespacesAreDeclaredReplacedAndRemoved) {
    XMLDOMElement feed = XMLDOMNode::elementWithName("feed");
    // An empty name declares the default namespace, written as plain xmlns without a prefix.
    XMLDOMNode atom = XMLDOMNode::namespaceWithName("", "http://www.w3.org/2005/Atom");
    XMLDOMNode geo = XMLDOMNode::namespaceWithName("geo", "urn:geo");
    ASSERT_TRUE(feed.addNamespace(atom));
    ASSERT_TRUE(feed.addNamespace(geo));
    EXPECT_EQ(feed.XMLString(), "<feed xmlns=\"http://www.w3.org/2005/Atom\" xmlns:geo=\"urn:geo\"></feed>");
    EXPECT_EQ(feed.URI(), "http://www.w3.org/2005/Atom"); // the default one is the element's own
    EXPECT_EQ(feed.xmlns(), "http://www.w3.org/2005/Atom");
    EXPECT_EQ(geo.parent()->name(), "feed");
    // Indexes count from 0 in the order of declaration: the default namespace is 0, geo is 1.
    EXPECT_EQ(geo.index(), 1u);
    // The free-standing element is at level 0 and its declarations are one below it.
    EXPECT_EQ(geo.level(), 1u);
    EXPECT_EQ(geo.XPath(), "feed/namespace::geo");
    EXPECT_EQ(geo.XMLString(), "xmlns:geo=\"urn:geo\"");
    // The declared prefix is the name of the namespace node. The node has no prefix of its own,
    // and its URI is its string value, so URI() gives none.
    EXPECT_EQ(geo.prefix(), "");
    EXPECT_EQ(geo.localName(), "geo");
    EXPECT_FALSE(geo.URI().has_value());

    auto again = feed.addNamespace(geo);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message, "Cannot add a namespace with a parent; detach or copy first");
    XMLDOMNode attribute = XMLDOMNode::attributeWithName("k", "v");
    auto notNamespace = feed.addNamespace(attribute);
    ASSERT_FALSE(notNamespace.ok());
    EXPECT_EQ(notNamespace.error().message, "Not a namespace");

    // A second declaration of one prefix replaces the first; the replaced wrapper stays usable.
    XMLDOMNode geo2 = XMLDOMNode::namespaceWithName("geo", "urn:geo:2");
    ASSERT_TRUE(feed.addNamespace(geo2));
    EXPECT_EQ(feed.XMLString(),
              "<feed xmlns=\"http://www.w3.org/2005/Atom\" xmlns:geo=\"urn:geo:2\"></feed>");
    EXPECT_FALSE(geo.parent().has_value());
    EXPECT_EQ(geo.stringValue(), "urn:geo");
    // With the parent gone, the path shrinks from "feed/namespace::geo" to the namespace's own
    // step.
    EXPECT_EQ(geo.XPath(), "namespace::geo");

    // Removing the default declaration takes the element's own namespace with it.
    feed.removeNamespaceForPrefix("");
    EXPECT_FALSE(feed.URI().has_value());
    EXPECT_FALSE(feed.namespaceForPrefix("").has_value());
    EXPECT_EQ(atom.stringValue(), "http://www.w3.org/2005/Atom");
    EXPECT_EQ(feed.namespaces().size(), 1u);

    // Detaching through the namespace's own wrapper has the same effect as removing it by prefix
    // on the element.
    geo2.detach();
    EXPECT_EQ(feed.XMLString(), "<feed></feed>");
    ASSERT_TRUE(feed.addNamespace(geo2)); // detached, so free to add again
    std::vector<XMLDOMNode> none;
    // An empty list removes all the declarations, as setChildren does with children.
    ASSERT_TRUE(feed.setNamespaces(none));
    EXPECT_TRUE(feed.namespaces().empty());
    EXPECT_EQ(feed.XMLString(), "<feed></feed>");
}

TEST(XMLDOMTest, aNamespaceWrapperSeesRemovalThroughAnotherWrapper) {
    XMLDOMElement e = XMLDOMNode::elementWithName("e");
    XMLDOMNode ns = XMLDOMNode::namespaceWithName("p", "urn:p");
    ASSERT_TRUE(e.addNamespace(ns));
    // A second wrapper of the same declaration. The two compare equal because they refer to one
    // namespace and not because they are the same object.
    XMLDOMNode handedOut = e.namespaces().at(0);
    EXPECT_EQ(handedOut, ns);
    e.removeNamespaceForPrefix("p");
    // The removal went through the element, without either wrapper. This one still has to notice
    // it, or the declaration could not be added to another element below.
    EXPECT_FALSE(handedOut.parent().has_value());
    // Without a parent there is no list to count in, and the index falls back to 0.
    EXPECT_EQ(handedOut.index(), 0u);
    XMLDOMElement other = XMLDOMNode::elementWithName("other");
    ASSERT_TRUE(other.addNamespace(handedOut));
    EXPECT_EQ(other.XMLString(), "<other xmlns:p=\"urn:p\"></other>");
    // Renaming a namespace changes the prefix it declares, and the element that holds it shows the
    // change at once.
    handedOut.setName("q");
    handedOut.setStringValue("urn:a&b");
    EXPECT_EQ(other.XMLString(), "<other xmlns:q=\"urn:a&amp;b\"></other>");
    EXPECT_EQ(other.namespaceForPrefix("q")->stringValue(), "urn:a&amp;b");
    // The declaration alone reads as its element writes it: the URI escaped once.
    EXPECT_EQ(handedOut.XMLString(), "xmlns:q=\"urn:a&amp;b\"");
    EXPECT_EQ(other.namespaceForPrefix("q")->XMLString(), "xmlns:q=\"urn:a&amp;b\"");
}

TEST(XMLDOMTest, prefixesAndNamespacesResolveUpTheTree) {
    auto document = XMLDOMDocument::fromXMLString("<r xmlns=\"urn:d\" xmlns:a=\"urn:a\" xmlns:b=\"urn:a\">"
                                                  "<mid xmlns:a=\"urn:inner\"><leaf/></mid></r>");
    ASSERT_TRUE(document.ok());
    // Neither mid nor leaf has a prefix, so both belong to the default namespace declared on r.
    // They have to be looked up with urn:d, although they do not declare it.
    XMLDOMElement leaf =
        *document->rootElement()->elementForLocalName("mid", "urn:d")->elementForLocalName("leaf", "urn:d");
    struct Case {
        const char* name;
        std::optional<std::string> URI;
    };
    // The search goes upwards from the leaf. Both mid and r declare a, and mid is met first; b is
    // found only on r; c is declared nowhere and gives none.
    const Case kNames[] = {
        {"a:x", "urn:inner"}, // the nearest declaration wins
        {"b:x", "urn:a"},
        {"x", "urn:d"}, // no prefix: the default namespace
        {"c:x", std::nullopt},
    };
    for (const auto& c : kNames) {
        SCOPED_TRACE(c.name);
        auto ns = leaf.resolveNamespaceForName(c.name);
        EXPECT_EQ(ns.has_value(), c.URI.has_value());
        if (ns && c.URI) {
            EXPECT_EQ(ns->stringValue(), *c.URI);
        }
    }
    EXPECT_EQ(leaf.resolvePrefixForNamespaceURI("urn:a"), "a"); // first declared with a prefix
    EXPECT_EQ(leaf.resolvePrefixForNamespaceURI("urn:inner"), "a");
    EXPECT_FALSE(leaf.resolvePrefixForNamespaceURI("urn:d").has_value()); // only unprefixed
    EXPECT_FALSE(leaf.resolvePrefixForNamespaceURI("urn:none").has_value());
    EXPECT_EQ(leaf.URI(), "urn:d");
    // The namespace found from the leaf is the declaration on r itself, so its parent is r and not
    // the leaf.
    EXPECT_EQ(leaf.namespaceForPrefix("")->parent()->name(), "r");
}

TEST(XMLDOMTest, childElementsMatchByNameAndNamespace) {
    auto document = XMLDOMDocument::fromXMLString(
        "<r xmlns:g=\"urn:geo\" xmlns:h=\"urn:geo\" xmlns:o=\"urn:other\">"
        "<g:pt>1</g:pt><h:pt>2</h:pt><o:pt>3</o:pt><pt>4</pt><g:line>5</g:line></r>");
    ASSERT_TRUE(document.ok());
    XMLDOMElement root = *document->rootElement();
    // Joins the texts of the elements found, in the order found. "12" thus means two elements, the
    // first and the second of the document, and an element without a value would show up as "?".
    auto texts = [](const std::vector<XMLDOMElement>& found) {
        std::string joined;
        for (const auto& e : found)
            joined += e.stringValue().value_or("?");
        return joined;
    };
    struct Case {
        const char* name;
        const char* expected;
    };
    // The prefixes g and h stand for one URI, so asking for g:pt finds h:pt as well. A bare pt
    // finds only the element outside any namespace, not the three with a prefix.
    const Case kByName[] = {
        {"g:pt", "12"},                            // same local name in g's namespace, whatever its prefix
        {"o:pt", "3"},  {"pt", "4"}, {"x:pt", ""}, // undeclared prefix: full name only
        {"", ""},
    };
    for (const auto& c : kByName) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(texts(root.elementsForName(c.name)), c.expected);
    }
    struct URICase {
        const char* localName;
        const char* URI;
        const char* expected;
    };
    // A lookup by URI needs both parts to match: the name pt exists in two namespaces, and only
    // those of the given one are returned. An empty local name finds nothing.
    const URICase kByURI[] = {
        {"pt", "urn:geo", "12"},  {"pt", "urn:other", "3"}, {"pt", "urn:none", ""},
        {"line", "urn:geo", "5"}, {"", "urn:geo", ""},
    };
    for (const auto& c : kByURI) {
        SCOPED_TRACE(std::string(c.localName) + " " + c.URI);
        EXPECT_EQ(texts(root.elementsForLocalName(c.localName, c.URI)), c.expected);
    }
    EXPECT_FALSE(root.elementForLocalName("pt", "urn:none").has_value());
}

TEST(XMLDOMTest, elementsAndAttributesTakeAURI) {
    XMLDOMElement e = XMLDOMNode::elementWithNameAndURI("e", "urn:e");
    // The element is in the namespace from the start, without a separate call to declare it.
    EXPECT_EQ(e.URI(), "urn:e");
    XMLDOMNode a = XMLDOMNode::attributeWithName("a", "urn:a", "v");
    EXPECT_EQ(a.URI(), "urn:a");
    ASSERT_TRUE(e.addAttribute(a));
    // Giving none takes the element out of its namespace; a new URI can be set afterwards.
    e.setURI(std::nullopt);
    EXPECT_FALSE(e.URI().has_value());
    e.setURI("urn:f");
    EXPECT_EQ(e.URI(), "urn:f");
    XMLDOMNode copied = e.copy(); // the copy carries its own namespace
    EXPECT_EQ(copied.URI(), "urn:f");
    // Here the declaration is written out as well: the element both declares the default namespace
    // and belongs to it.
    XMLDOMElement withXmlns = XMLDOMElement::elementWithNameAndXmlns("x", "urn:x");
    EXPECT_EQ(withXmlns.XMLString(), "<x xmlns=\"urn:x\"></x>");
    EXPECT_EQ(withXmlns.URI(), "urn:x");
    XMLDOMElement plain = XMLDOMNode::elementWithName("p");
    EXPECT_FALSE(plain.xmlns().has_value());
    EXPECT_FALSE(plain.namespaceForPrefix("").has_value());
    // A namespace copied from a temporary keeps its kind and its contents, although the original
    // is gone.
    XMLDOMNode copiedNamespace = XMLDOMNode::namespaceWithName("c", "urn:c").copy();
    EXPECT_EQ(copiedNamespace.kind(), XMLDOMNode::kNamespace);
    EXPECT_EQ(copiedNamespace.XMLString(), "xmlns:c=\"urn:c\"");
}

TEST(XMLDOMTest, removingADeclarationStillInUseBelowLeavesTheTreeReadable) {
    auto document = XMLDOMDocument::fromXMLString("<r xmlns:g=\"urn:geo\"><g:pt g:k=\"1\">x</g:pt></r>");
    ASSERT_TRUE(document.ok());
    XMLDOMElement root = *document->rootElement();
    // Fetched before the removal, so that the wrapper holds an element which uses the declaration
    // about to go.
    XMLDOMElement pt = *root.elementForLocalName("pt", "urn:geo");
    root.removeNamespaceForPrefix("g");
    EXPECT_TRUE(root.namespaces().empty());
    // The child still names the namespace; it stays alive with the tree.
    EXPECT_EQ(pt.URI(), "urn:geo");
    EXPECT_EQ(root.XMLString(), "<r><g:pt g:k=\"1\">x</g:pt></r>");
    // Moves the element out of the tree that declared the prefix. It must still be able to write g
    // for itself and for its attribute, so the namespace has to stay alive with it.
    pt.detach();
    EXPECT_EQ(pt.XMLString(), "<g:pt g:k=\"1\">x</g:pt>");
}

TEST(XMLDOMTest, queriesUseThePrefixesOfTheTopElement) {
    auto document =
        XMLDOMDocument::fromXMLString("<r xmlns=\"urn:d\" xmlns:g=\"urn:geo\"><g:pt>1</g:pt><pt>2</pt></r>");
    ASSERT_TRUE(document.ok());
    // The query uses g without registering it: the prefixes come from the declarations on the root
    // element.
    auto prefixed = document->nodesForXPath("/*/g:pt");
    ASSERT_TRUE(prefixed.ok() && prefixed->has_value());
    ASSERT_EQ((*prefixed)->size(), 1u);
    EXPECT_EQ((**prefixed)[0].stringValue(), "1");
    // An unprefixed name in a query means no namespace, so the default one is not matched.
    auto unprefixed = document->nodesForXPath("/*/pt");
    ASSERT_TRUE(unprefixed.ok() && unprefixed->has_value());
    EXPECT_TRUE((*unprefixed)->empty());
    // A prefix that is not declared there is an error, not an empty result.
    auto unknown = document->nodesForXPath("//x:pt");
    EXPECT_FALSE(unknown.ok());

    XMLDOMElement loose = XMLDOMNode::elementWithName("loose");
    XMLDOMNode ns = XMLDOMNode::namespaceWithName("k", "urn:k");
    ASSERT_TRUE(loose.addNamespace(ns));
    XMLDOMElement child = XMLDOMNode::elementWithName("c");
    // The child is given the URI alone. The query still finds it as k:c, because XPath compares
    // the URIs behind the prefixes and not the prefixes as written.
    child.setURI("urn:k");
    ASSERT_TRUE(loose.addChild(child));
    auto found = loose.nodesForXPath("k:c");
    ASSERT_TRUE(found.ok() && found->has_value());
    EXPECT_EQ((*found)->size(), 1u);
}

// The names of the nodes met walking from `start` with `step`, texts as "#text".
std::vector<std::string> walk(std::optional<XMLDOMNode> node,
                              std::optional<XMLDOMNode> (XMLDOMNode::*step)() const) {
    std::vector<std::string> names;
    // The step is a pointer to a member function, so one loop serves both directions. It ends when
    // the step answers none; a step that went round in a circle would not end.
    for (; node; node = ((*node).*step)())
        names.push_back(node->kind() == XMLDOMNode::kText ? "#text" : node->name().value_or("?"));
    return names;
}

TEST(XMLDOMTest, nodesFollowEachOtherInDocumentOrder) {
    auto document = XMLDOMDocument::fromXMLString("<a><b><c/>text</b><d/><e><f/></e></a>");
    ASSERT_TRUE(document.ok());
    XMLDOMElement a = *document->rootElement();
    // Each node comes before its children, and the walk ends after f, the last descendant.
    EXPECT_EQ(walk(a, &XMLDOMNode::nextNode),
              (std::vector<std::string>{"a", "b", "c", "#text", "d", "e", "f"}));
    const XMLDOMNode f = *a.elementForName("e")->childAtIndex(0);
    // Backwards: the previous sibling's deepest last descendant, then up, never to the document.
    EXPECT_EQ(walk(f, &XMLDOMNode::previousNode),
              (std::vector<std::string>{"f", "e", "d", "#text", "c", "b", "a"}));
    // Attributes and namespaces stand outside the order.
    a.addAttributeWithName("id", "1");
    // Attributes are looked at after both walks, since adding one earlier would not have shown
    // whether the walks leave it out.
    EXPECT_FALSE(a.attributeForName("id")->nextNode().has_value());
    EXPECT_FALSE(a.attributeForName("id")->previousNode().has_value());

    // The document is found from any node in it, a namespace included; a free-standing tree has none.
    ASSERT_TRUE(f.rootDocument().has_value());
    EXPECT_EQ(f.rootDocument()->kind(), XMLDOMNode::kDocument);
    // Equality is decided by the node behind the wrapper, so the document found from below equals
    // the wrapper that the parse returned.
    EXPECT_EQ(*f.rootDocument(), *document);
    // Declares a namespace on the root, to have a namespace node inside the document to start
    // from.
    a.setXmlns("urn:x");
    EXPECT_EQ(a.namespaceForPrefix("")->rootDocument(), *document);
    EXPECT_FALSE(XMLDOMNode::elementWithName("alone").rootDocument().has_value());
    EXPECT_FALSE(XMLDOMNode::namespaceWithName("p", "urn:p").rootDocument().has_value());
}

TEST(XMLDOMTest, anElementIsMadeWithChildrenAndAttributesAndGivesTheirTexts) {
    std::vector<XMLDOMNode> children{XMLDOMNode::elementWithName("line"),
                                     XMLDOMNode::textWithStringValue("t")};
    // The name a is given twice. The later one replaces the earlier and goes to the end, which
    // gives b="2" a="3".
    std::vector<XMLDOMNode> attributes{XMLDOMNode::attributeWithName("a", "1"),
                                       XMLDOMNode::attributeWithName("b", "2"),
                                       XMLDOMNode::attributeWithName("a", "3")};
    auto made = XMLDOMNode::elementWithName("backtrace", children, attributes);
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(made->XMLString(), "<backtrace b=\"2\" a=\"3\"><line></line>t</backtrace>");
    // A map sorts by key, so a comes first here although b comes first in the XML.
    EXPECT_EQ(made->attributesAsDictionary(), (std::map<std::string, std::string>{{"a", "3"}, {"b", "2"}}));
    EXPECT_TRUE(XMLDOMNode::elementWithName("empty").attributesAsDictionary().empty());

    // A child that already has a parent cannot be linked a second time.
    std::vector<XMLDOMNode> taken{made->childAtIndex(0).value()};
    std::vector<XMLDOMNode> none;
    EXPECT_FALSE(XMLDOMNode::elementWithName("other", taken, none).ok());

    auto document = XMLDOMDocument::fromXMLString("<a><b/></a>");
    ASSERT_TRUE(document.ok());
    // Without options, the data is the same as with options of 0.
    EXPECT_EQ(document->XMLData(), document->XMLDataWithOptions(0));
    // The pointer and the size come from two separate calls. Both results live until the end of
    // the statement, and the text is whole only because both calls give the same bytes.
    const std::string compact(
        reinterpret_cast<const char*>(document->XMLDataWithOptions(XMLDOMNode::kCompactEmptyElement).data()),
        document->XMLDataWithOptions(XMLDOMNode::kCompactEmptyElement).size());
    // The element is searched for and not compared with the whole, because a serialised document
    // can start with an XML declaration.
    EXPECT_NE(compact.find("<a><b/></a>"), std::string::npos) << compact;
}

} // namespace
