/*
 * Turns a Twitter XML reply into typed dictionaries with libxml2's pull reader. One forward-only
 * cursor is shared by the walk in parse(), by the item reader and by the value getters. The walk
 * hands each start tag it meets to the subclass, which may read that whole element and leave the
 * cursor on its end tag, so the walk's next step lands just after it. Fields get their types from
 * static rule tables that refer to each other, so nested users and statuses are read by recursion.
 * The delegate is told only after the cursor is closed, with either the finished items or an
 * error.
 */
#include "sharing/twitter/KWTwitterLibXMLParser.h"

#include "sharing/twitter/KWTwitterStatusesParser.h"

#include <cstdlib>
#include <libxml/xmlreader.h>
#include <map>
#include <memory>
#include <set>

// The streaming reader over one reply.
class KWTwitterLibXMLReader {
public:
    // The request's address is the document's base URL. No network, no entity expansion, no
    // blank runs and CDATA as plain text.
    KWTwitterLibXMLReader(const std::string& xml, const std::string& url)
        : m_reader(xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()),
                                      url.empty() ? nullptr : url.c_str(), "UTF-8",
                                      XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOBLANKS |
                                          XML_PARSE_NOERROR | XML_PARSE_NOWARNING)) {}

    bool opened() const { return m_reader != nullptr; }
    bool failed() const { return m_failed; }
    // libxml2 answers 1 for a node, 0 at the end and a negative number on an error. The error is
    // kept because an inner loop may be the one that meets it, while parse() judges the reply only
    // after the outer walk has ended.
    bool next() {
        const int result = xmlTextReaderRead(m_reader.get());
        m_failed = m_failed || result < 0;
        return result == 1;
    }
    int type() const { return xmlTextReaderNodeType(m_reader.get()); }
    int depth() const { return xmlTextReaderDepth(m_reader.get()); }
    // True for <a/>, which gets no end-tag event. <a></a> does get one and so is not empty here.
    bool isEmpty() const { return xmlTextReaderIsEmptyElement(m_reader.get()) == 1; }
    // As written: a prefix stays part of the name.
    std::string name() const { return text(xmlTextReaderConstName(m_reader.get())); }

    // On a start tag: the text of everything up to its end tag, the reader left on that end.
    std::string elementText() {
        // With no end tag to stop at, the loop below would run on into the siblings that follow.
        if (isEmpty())
            return {};
        const int own = depth();
        std::string out;
        while (next()) {
            const int kind = type();
            // An end tag has the same depth as its start tag, so a child's end tag does not stop
            // the loop: <a>x<b>y</b></a> gives "xy".
            if (kind == XML_READER_TYPE_END_ELEMENT && depth() == own)
                break;
            if (kind == XML_READER_TYPE_TEXT || kind == XML_READER_TYPE_CDATA ||
                kind == XML_READER_TYPE_SIGNIFICANT_WHITESPACE)
                out += text(xmlTextReaderConstValue(m_reader.get()));
        }
        return out;
    }

private:
    // libxml2 answers null for a node without a name or value, which std::string must not be built
    // from. The text is copied because a value's pointer lasts only until the next read.
    static std::string text(const xmlChar* value) {
        return value ? reinterpret_cast<const char*>(value) : std::string();
    }
    struct Free {
        void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
    };
    std::unique_ptr<xmlTextReader, Free> m_reader;
    bool m_failed = false;
};

// How one kind of item types its fields, and which of them are items of their own.
struct KWTwitterLibXMLRules {
    std::set<std::string> integers;
    std::set<std::string> booleans;
    std::set<std::string> dates;
    // Matched before the three type sets, by field name. The pointers let two rule sets refer to
    // each other.
    std::map<std::string, const KWTwitterLibXMLRules*> nested;
};

namespace {

using Rules = KWTwitterLibXMLRules;

// Declared ahead so that each table can take the other's address. Only the address is used while
// the tables are built, so their order of construction does not matter.
extern const Rules kStatus;
extern const Rules kUser;

const Rules kStatus{{"id", "in_reply_to_user_id", "in_reply_to_status_id"},
                    {"truncated", "favorited"},
                    {"created_at"},
                    {{"user", &kUser}, {"retweeted_status", &kStatus}}};
const Rules kUser{{"id", "followers_count", "friends_count", "favourites_count", "statuses_count"},
                  {"protected"},
                  {},
                  {{"status", &kStatus}}};
const Rules kMessage{{"id", "sender_id", "recipient_id"},
                     {"protected"},
                     {"created_at"},
                     {{"sender", &kUser}, {"recipient", &kUser}}};
const Rules kHash{{"hourly-limit", "remaining-hits", "reset-time-in-seconds"}, {}, {}, {}};

// The XML reader has already decoded the text once, so a reply's "&amp;lt;" arrives here as "&lt;"
// and leaves as "<". Other entities still in the text stay as they are.
std::string decodedOnceMore(std::string text) {
    for (const auto& [entity, character] :
         {std::pair<const char*, const char*>{"&gt;", ">"}, {"&lt;", "<"}}) {
        // The entity is four characters and its replacement one, so the search goes on at at + 1,
        // just past the character put in.
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, 4, character);
    }
    return text;
}

// On a field's start tag: its value by the item's rules, the reader left on its end tag.
platform::Value typed(KWTwitterLibXMLParser& parser, const Rules& rules, const std::string& name) {
    if (rules.integers.count(name))
        return parser._nodeValueAsInt();
    if (rules.booleans.count(name))
        return parser._nodeValueAsBool();
    if (rules.dates.count(name))
        return parser._nodeValueAsDate();
    return parser._nodeValueAsString();
}

} // namespace

KWTwitterLibXMLParser::KWTwitterLibXMLParser(std::string xml, KWTwitterParserDelegate* delegate,
                                             std::string identifier, int requestType, int responseType,
                                             std::string URL)
    : m_delegate(delegate), m_identifier(std::move(identifier)), m_requestType(requestType),
      m_responseType(responseType), m_URL(std::move(URL)), m_xml(std::move(xml)) {
    // Made here, after the reply it reads from is in place.
    m_reader = std::make_unique<KWTwitterLibXMLReader>(m_xml, m_URL);
    // A null m_reader after construction is how make() learns that there is nothing to parse.
    if (!m_reader->opened())
        m_reader.reset();
}

// Defined here because destroying m_reader needs the full reader class, which the header only
// declares.
KWTwitterLibXMLParser::~KWTwitterLibXMLParser() = default;

// Needs an open m_reader, which make() checks before calling.
void KWTwitterLibXMLParser::parse() {
    KWTwitterLibXMLReader& reader = *m_reader;
    while (reader.next()) {
        if (reader.type() == XML_READER_TYPE_ELEMENT)
            _elementStarted(reader.name());
    }
    const bool failed = reader.failed();
    // Closed before the delegate is told, so a value getter called from then on finds no reader
    // and answers empty, 0 or false.
    m_reader.reset();
    if (failed) {
        _parsingErrorOccurred(platform::Error{2, "the reply is not well-formed XML"});
        return;
    }
    // Only top-level items are stamped, not the users or statuses nested in them. A field of that
    // name in the reply is overwritten.
    for (platform::Dictionary& each : m_parsedObjects)
        each["source_api_request_type"] = m_requestType;
    _parsingDidEnd();
}

// Reads child elements until the item's own end tag; attributes are not looked at.
// <status><id>7</id><user><id>9</id></user></status> gives "id" 7 and "user" a dictionary with
// "id" 9. If the reply breaks off midway, the partial item is returned and parse() later discards
// it.
platform::Dictionary KWTwitterLibXMLParser::_dictionaryForNodeWithName(const std::string& name,
                                                                       const KWTwitterLibXMLRules& rules) {
    platform::Dictionary item;
    if (!m_reader || m_reader->isEmpty())
        return item;
    KWTwitterLibXMLReader& reader = *m_reader;
    const int own = reader.depth();
    while (reader.next()) {
        // Depth tells the item's end tag from that of a nested element with the same name, such as
        // a status within a status.
        if (reader.type() == XML_READER_TYPE_END_ELEMENT && reader.depth() == own && reader.name() == name)
            break;
        if (reader.type() != XML_READER_TYPE_ELEMENT)
            continue;
        const std::string field = reader.name();
        auto nested = rules.nested.find(field);
        // Either branch consumes the field up to its end tag, so the next read moves on to its
        // sibling. When a field is repeated, the last value stays.
        item[field] = nested != rules.nested.end()
                          ? platform::Value(_dictionaryForNodeWithName(field, *nested->second))
                          : typed(*this, rules, field);
    }
    return item;
}

platform::Dictionary
KWTwitterStatusesLibXMLParser::_statusDictionaryForNodeWithName(const std::string& name) {
    return _dictionaryForNodeWithName(name, kStatus);
}

void KWTwitterStatusesLibXMLParser::_elementStarted(const std::string& name) {
    // Other elements are left unread, so the walk goes on into their children and finds a status
    // inside a wrapper as well as one at the root.
    if (name == "status")
        m_parsedObjects.push_back(_statusDictionaryForNodeWithName(name));
}

platform::Dictionary KWTwitterUsersLibXMLParser::_userDictionaryForNodeWithName(const std::string& name) {
    return _dictionaryForNodeWithName(name, kUser);
}

void KWTwitterUsersLibXMLParser::_elementStarted(const std::string& name) {
    if (name == "user")
        m_parsedObjects.push_back(_userDictionaryForNodeWithName(name));
}

platform::Dictionary
KWTwitterMessagesLibXMLParser::_directMessageDictionaryForNodeWithName(const std::string& name) {
    return _dictionaryForNodeWithName(name, kMessage);
}

void KWTwitterMessagesLibXMLParser::_elementStarted(const std::string& name) {
    if (name == "direct_message")
        m_parsedObjects.push_back(_directMessageDictionaryForNodeWithName(name));
}

platform::Dictionary KWTwitterMiscLibXMLParser::_hashDictionaryForNodeWithName(const std::string& name) {
    return _dictionaryForNodeWithName(name, kHash);
}

void KWTwitterMiscLibXMLParser::_elementStarted(const std::string& name) {
    // Any other element is consumed whole, its children adding only their text: <a><b>x</b></a>
    // becomes one dictionary with "a" set to "x".
    if (name == "hash")
        m_parsedObjects.push_back(_hashDictionaryForNodeWithName(name));
    else
        m_parsedObjects.push_back(platform::Dictionary{{name, _nodeValue()}});
}

platform::Dictionary&
KWTwitterSocialGraphLibXMLParser::_socialGraphDictionaryForNodeWithName(const std::string& name) {
    // The first element of the reply creates the dictionary, whatever its name, and later ones add
    // to it. Ids 5 and 8 followed by a next_cursor of 0 end as "ids" [5, 8] and "next_cursor" "0",
    // the cursor staying text.
    if (m_parsedObjects.empty())
        m_parsedObjects.emplace_back();
    platform::Dictionary& graph = m_parsedObjects.back();
    if (name == "ids") {
        // Each "ids" element starts its own list; the dictionary and the field keep the last one.
        m_twitterIDs.clear();
        if (m_reader && !m_reader->isEmpty()) {
            KWTwitterLibXMLReader& reader = *m_reader;
            const int own = reader.depth();
            while (reader.next()) {
                if (reader.type() == XML_READER_TYPE_END_ELEMENT && reader.depth() == own)
                    break;
                if (reader.type() == XML_READER_TYPE_ELEMENT && reader.name() == "id")
                    m_twitterIDs.emplace_back(_nodeValueAsInt());
            }
        }
        graph["ids"] = m_twitterIDs;
    } else if (name == "previous_cursor" || name == "next_cursor") {
        graph[name] = _nodeValue();
    }
    return graph;
}

void KWTwitterSocialGraphLibXMLParser::_elementStarted(const std::string& name) {
    _socialGraphDictionaryForNodeWithName(name);
}

void KWTwitterLibXMLParser::_parsingDidEnd() {
    if (m_delegate)
        m_delegate->parsingSucceededForRequest(m_identifier, m_responseType, m_parsedObjects);
}

void KWTwitterLibXMLParser::_parsingErrorOccurred(const platform::Error& error) {
    // Items read before the error are dropped, so a broken reply never passes for a short one.
    m_parsedObjects.clear();
    if (m_delegate)
        m_delegate->parsingFailedForRequest(m_identifier, m_responseType, error);
}

// Moves the cursor to the element's end tag, so it can be called once per element; the typed
// getters below all read through it.
std::string KWTwitterLibXMLParser::_nodeValue() {
    return m_reader ? m_reader->elementText() : std::string();
}

std::string KWTwitterLibXMLParser::_nodeValueAsString() {
    return decodedOnceMore(_nodeValue());
}

platform::Value KWTwitterLibXMLParser::_nodeValueAsDate() {
    // Kept in a variable because the element cannot be read a second time if the text turns out
    // not to be a date.
    const std::string text = _nodeValue();
    if (auto date = KWTwitterParseDate(text))
        return *date;
    return decodedOnceMore(text);
}

int64_t KWTwitterLibXMLParser::_nodeValueAsInt() {
    // strtoll stops at the first character that is no digit: "12abc" gives 12, and empty text
    // gives 0. Values beyond 64 bits are clamped to the nearest limit.
    return static_cast<int64_t>(std::strtoll(_nodeValue().c_str(), nullptr, 10));
}

bool KWTwitterLibXMLParser::_nodeValueAsBool() {
    return _nodeValue() == "true";
}

platform::Expected<std::vector<platform::Dictionary>> KWTwitterLibXMLParse(KWTwitterLibXMLKind kind,
                                                                           const std::string& xml,
                                                                           int requestType,
                                                                           const std::string& url) {
    // A local can serve as delegate because parserWithXML makes its call before returning; the
    // parser it returns is destroyed at once. The identifier and response type are mere fillers,
    // since kind alone picks the reader.
    KWTwitterParserOutcome outcome;
    switch (kind) {
    case KWTwitterLibXMLKind::Statuses:
        KWTwitterStatusesLibXMLParser::parserWithXML(xml, &outcome, std::string(), requestType, 0, url);
        break;
    case KWTwitterLibXMLKind::Users:
        KWTwitterUsersLibXMLParser::parserWithXML(xml, &outcome, std::string(), requestType, 0, url);
        break;
    case KWTwitterLibXMLKind::Messages:
        KWTwitterMessagesLibXMLParser::parserWithXML(xml, &outcome, std::string(), requestType, 0, url);
        break;
    case KWTwitterLibXMLKind::Misc:
        KWTwitterMiscLibXMLParser::parserWithXML(xml, &outcome, std::string(), requestType, 0, url);
        break;
    case KWTwitterLibXMLKind::SocialGraph:
        KWTwitterSocialGraphLibXMLParser::parserWithXML(xml, &outcome, std::string(), requestType, 0, url);
        break;
    }
    return outcome.result;
}
