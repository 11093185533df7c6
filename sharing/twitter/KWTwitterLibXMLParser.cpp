#include "sharing/twitter/KWTwitterLibXMLParser.h"

#include "sharing/twitter/KWTwitterStatusesParser.h"

#include <cstdlib>
#include <libxml/xmlreader.h>
#include <map>
#include <memory>
#include <set>

namespace {

// How one kind of item types its fields, and which of them are items of their own.
struct Rules {
    std::set<std::string> integers;
    std::set<std::string> booleans;
    std::set<std::string> dates;
    std::map<std::string, const Rules*> nested;
};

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

class Reader {
public:
    // The request's address is the document's base URL. No network, no entity expansion, no
    // blank runs and CDATA as plain text.
    Reader(const std::string& xml, const std::string& url)
        : m_reader(xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()),
                                      url.empty() ? nullptr : url.c_str(), "UTF-8",
                                      XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOBLANKS |
                                          XML_PARSE_NOERROR | XML_PARSE_NOWARNING)) {}

    bool opened() const { return m_reader != nullptr; }
    bool failed() const { return m_failed; }
    bool next() {
        const int result = xmlTextReaderRead(m_reader.get());
        m_failed = m_failed || result < 0;
        return result == 1;
    }
    int type() const { return xmlTextReaderNodeType(m_reader.get()); }
    int depth() const { return xmlTextReaderDepth(m_reader.get()); }
    bool isEmpty() const { return xmlTextReaderIsEmptyElement(m_reader.get()) == 1; }
    // As written: a prefix stays part of the name.
    std::string name() const { return text(xmlTextReaderConstName(m_reader.get())); }

    // On a start tag: the text of everything up to its end tag, the reader left on that end.
    std::string elementText() {
        if (isEmpty())
            return {};
        const int own = depth();
        std::string out;
        while (next()) {
            const int kind = type();
            if (kind == XML_READER_TYPE_END_ELEMENT && depth() == own)
                break;
            if (kind == XML_READER_TYPE_TEXT || kind == XML_READER_TYPE_CDATA ||
                kind == XML_READER_TYPE_SIGNIFICANT_WHITESPACE)
                out += text(xmlTextReaderConstValue(m_reader.get()));
        }
        return out;
    }

private:
    static std::string text(const xmlChar* value) {
        return value ? reinterpret_cast<const char*>(value) : std::string();
    }
    struct Free {
        void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
    };
    std::unique_ptr<xmlTextReader, Free> m_reader;
    bool m_failed = false;
};

std::string decodedOnceMore(std::string text) {
    for (const auto& [entity, character] :
         {std::pair<const char*, const char*>{"&gt;", ">"}, {"&lt;", "<"}}) {
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, 4, character);
    }
    return text;
}

platform::Value typed(const Rules& rules, const std::string& name, const std::string& text) {
    if (rules.integers.count(name))
        return static_cast<int64_t>(std::strtoll(text.c_str(), nullptr, 10));
    if (rules.booleans.count(name))
        return text == "true";
    if (rules.dates.count(name))
        if (auto date = KWTwitterParseDate(text))
            return *date;
    return decodedOnceMore(text);
}

// On an item's start tag: its fields, the reader left on its end tag.
platform::Dictionary readItem(Reader& reader, const Rules& rules) {
    platform::Dictionary item;
    if (reader.isEmpty())
        return item;
    const int own = reader.depth();
    while (reader.next()) {
        if (reader.type() == XML_READER_TYPE_END_ELEMENT && reader.depth() == own)
            break;
        if (reader.type() != XML_READER_TYPE_ELEMENT)
            continue;
        const std::string name = reader.name();
        auto nested = rules.nested.find(name);
        item[name] = nested != rules.nested.end() ? platform::Value(readItem(reader, *nested->second))
                                                  : typed(rules, name, reader.elementText());
    }
    return item;
}

// On an "ids" start tag: each "id" inside as an integer, the reader left on the end tag.
platform::Array readIds(Reader& reader) {
    platform::Array ids;
    if (reader.isEmpty())
        return ids;
    const int own = reader.depth();
    while (reader.next()) {
        if (reader.type() == XML_READER_TYPE_END_ELEMENT && reader.depth() == own)
            break;
        if (reader.type() == XML_READER_TYPE_ELEMENT && reader.name() == "id")
            ids.emplace_back(static_cast<int64_t>(std::strtoll(reader.elementText().c_str(), nullptr, 10)));
    }
    return ids;
}

} // namespace

platform::Expected<std::vector<platform::Dictionary>> KWTwitterLibXMLParse(KWTwitterLibXMLKind kind,
                                                                           const std::string& xml,
                                                                           int requestType,
                                                                           const std::string& url) {
    if (xml.empty())
        return platform::Error{2, "the reply is empty"};
    Reader reader(xml, url);
    if (!reader.opened())
        return platform::Error{1, "the reply could not be read"};
    static const std::map<KWTwitterLibXMLKind, std::pair<const char*, const Rules*>> kItems = {
        {KWTwitterLibXMLKind::Statuses, {"status", &kStatus}},
        {KWTwitterLibXMLKind::Users, {"user", &kUser}},
        {KWTwitterLibXMLKind::Messages, {"direct_message", &kMessage}},
        {KWTwitterLibXMLKind::Misc, {"hash", &kHash}},
    };
    std::vector<platform::Dictionary> out;
    while (reader.next()) {
        if (reader.type() != XML_READER_TYPE_ELEMENT)
            continue;
        const std::string name = reader.name();
        if (kind == KWTwitterLibXMLKind::SocialGraph) {
            if (out.empty())
                out.emplace_back();
            if (name == "ids")
                out.back()["ids"] = readIds(reader);
            else if (name == "previous_cursor" || name == "next_cursor") {
                out.back()[name] = reader.elementText();
            }
            continue;
        }
        auto item = kItems.find(kind);
        if (name == item->second.first)
            out.push_back(readItem(reader, *item->second.second));
        else if (kind == KWTwitterLibXMLKind::Misc)
            out.push_back(platform::Dictionary{{name, reader.elementText()}});
    }
    if (reader.failed())
        return platform::Error{2, "the reply is not well-formed XML"};
    for (platform::Dictionary& item : out)
        item["source_api_request_type"] = requestType;
    return out;
}
