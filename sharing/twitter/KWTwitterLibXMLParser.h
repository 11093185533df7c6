#pragma once

// The second family of Twitter reply readers: the same replies as KWTwitterStatusesParser.h,
// read in one pass with libxml2's streaming reader into typed values. The engine itself reads
// with the first family; these serve callers that want numbers, booleans and dates at once.
//
//   auto statuses = KWTwitterLibXMLParse(KWTwitterLibXMLKind::Statuses, body, 6);
//   int64_t id = (*statuses)[0].at("id").asInteger();
//
// Typing: in a status "id", "in_reply_to_user_id" and "in_reply_to_status_id" are integers,
// "created_at" a date (UTC), "truncated" and "favorited" booleans, "user" a user and
// "retweeted_status" a status; in a user "id", "followers_count", "friends_count",
// "favourites_count" and "statuses_count" integers, "protected" a boolean and "status" a
// status; in a direct message "sender" and "recipient" users, "id", "sender_id" and
// "recipient_id" integers, "created_at" a date and "protected" a boolean; in a "hash" the
// hourly limit, remaining hits and reset time are integers; the ids of an "ids" element are
// integers under "ids". Everything else is text ("&gt;" and "&lt;" left in it decoded once
// more), an element with children the text of all of them. Each top-level dictionary carries
// "source_api_request_type". A reply that is not well-formed XML is an error. `url`, the
// request's address, is the document's base URL.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"
#include "sharing/twitter/KWTwitterXMLParser.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class KWTwitterLibXMLKind {
    Statuses,    // <statuses><status>
    Users,       // <users><user>
    Messages,    // <direct-messages><direct_message>
    Misc,        // <hash> items; any other element as a one-key dictionary of its text
    SocialGraph, // <ids><id>, with "previous_cursor" and "next_cursor"
};

class KWTwitterLibXMLReader;
struct KWTwitterLibXMLRules;

// The readers as objects, telling their outcome through the delegate the first family tells:
// each class's parserWithXML reads the whole reply and tells before it returns, or makes nothing
// when no reader can be opened over the reply.
class KWTwitterLibXMLParser {
public:
    virtual ~KWTwitterLibXMLParser();
    KWTwitterLibXMLParser(const KWTwitterLibXMLParser&) = delete;
    KWTwitterLibXMLParser& operator=(const KWTwitterLibXMLParser&) = delete;

    KWTwitterParserDelegate* delegate() const { return m_delegate; }
    const std::string& identifier() const { return m_identifier; }
    int requestType() const { return m_requestType; }
    int responseType() const { return m_responseType; }
    const std::string& URL() const { return m_URL; }
    const std::string& xml() const { return m_xml; }
    // Empty after a failure.
    const std::vector<platform::Dictionary>& parsedObjects() const { return m_parsedObjects; }

    // While the reply is read, on an element's start tag: its text up to its end tag (the reader
    // is left there); as text with "&gt;" and "&lt;" decoded once more; as a reply date (UTC),
    // or that text when it is none; as a 64-bit integer; as true exactly for "true". Empty, 0
    // or false once the reading is over.
    std::string _nodeValue();
    std::string _nodeValueAsString();
    platform::Value _nodeValueAsDate();
    int64_t _nodeValueAsInt();
    bool _nodeValueAsBool();

protected:
    KWTwitterLibXMLParser(std::string xml, KWTwitterParserDelegate* delegate, std::string identifier,
                          int requestType, int responseType, std::string URL);

    template <class Parser>
    static std::unique_ptr<Parser> make(std::string xml, KWTwitterParserDelegate* delegate,
                                        std::string identifier, int requestType, int responseType,
                                        std::string URL) {
        std::unique_ptr<Parser> parser(new Parser(std::move(xml), delegate, std::move(identifier),
                                                  requestType, responseType, std::move(URL)));
        if (!parser->m_reader)
            return nullptr;
        parser->parse();
        return parser;
    }

    // The walk calls this on each start tag it meets outside an item: the reply kind reads the
    // element there (its whole item, with the reader left on its end tag) or passes it by.
    virtual void _elementStarted(const std::string& name) = 0;
    // On the start tag of an item called name: its fields typed by rules, the reader left on
    // its end tag.
    platform::Dictionary _dictionaryForNodeWithName(const std::string& name,
                                                    const KWTwitterLibXMLRules& rules);

    void _parsingDidEnd();
    void _parsingErrorOccurred(const platform::Error& error);

    std::vector<platform::Dictionary> m_parsedObjects;
    // Open only while the reply is read.
    std::unique_ptr<KWTwitterLibXMLReader> m_reader;

private:
    void parse();

    KWTwitterParserDelegate* m_delegate;
    std::string m_identifier;
    int m_requestType;
    int m_responseType;
    std::string m_URL;
    std::string m_xml;
};

// One reply kind's reader: its parserWithXML makes it and reads with that kind's rules.
template <class Self> class KWTwitterLibXMLParserOf : public KWTwitterLibXMLParser {
public:
    static std::unique_ptr<Self> parserWithXML(std::string xml, KWTwitterParserDelegate* delegate,
                                               std::string identifier, int requestType, int responseType,
                                               std::string URL) {
        return make<Self>(std::move(xml), delegate, std::move(identifier), requestType, responseType,
                          std::move(URL));
    }

protected:
    using KWTwitterLibXMLParser::KWTwitterLibXMLParser;
};

class KWTwitterStatusesLibXMLParser : public KWTwitterLibXMLParserOf<KWTwitterStatusesLibXMLParser> {
    friend class KWTwitterLibXMLParser;
    using KWTwitterLibXMLParserOf::KWTwitterLibXMLParserOf;

protected:
    platform::Dictionary _statusDictionaryForNodeWithName(const std::string& name);
    void _elementStarted(const std::string& name) override;
};

class KWTwitterUsersLibXMLParser : public KWTwitterLibXMLParserOf<KWTwitterUsersLibXMLParser> {
    friend class KWTwitterLibXMLParser;
    using KWTwitterLibXMLParserOf::KWTwitterLibXMLParserOf;

protected:
    platform::Dictionary _userDictionaryForNodeWithName(const std::string& name);
    void _elementStarted(const std::string& name) override;
};

class KWTwitterMessagesLibXMLParser : public KWTwitterLibXMLParserOf<KWTwitterMessagesLibXMLParser> {
    friend class KWTwitterLibXMLParser;
    using KWTwitterLibXMLParserOf::KWTwitterLibXMLParserOf;

protected:
    platform::Dictionary _directMessageDictionaryForNodeWithName(const std::string& name);
    void _elementStarted(const std::string& name) override;
};

class KWTwitterMiscLibXMLParser : public KWTwitterLibXMLParserOf<KWTwitterMiscLibXMLParser> {
    friend class KWTwitterLibXMLParser;
    using KWTwitterLibXMLParserOf::KWTwitterLibXMLParserOf;

protected:
    platform::Dictionary _hashDictionaryForNodeWithName(const std::string& name);
    void _elementStarted(const std::string& name) override;
};

class KWTwitterSocialGraphLibXMLParser : public KWTwitterLibXMLParserOf<KWTwitterSocialGraphLibXMLParser> {
    friend class KWTwitterLibXMLParser;
    using KWTwitterLibXMLParserOf::KWTwitterLibXMLParserOf;

public:
    // The ids of the last "ids" element read, as integers, in document order.
    const platform::Array& twitterIDs() const { return m_twitterIDs; }

protected:
    // The one dictionary of the reply, with what the element called name adds to it.
    platform::Dictionary& _socialGraphDictionaryForNodeWithName(const std::string& name);
    void _elementStarted(const std::string& name) override;

private:
    platform::Array m_twitterIDs;
};

// The same reading with the outcome as a value.
platform::Expected<std::vector<platform::Dictionary>> KWTwitterLibXMLParse(KWTwitterLibXMLKind kind,
                                                                           const std::string& xml,
                                                                           int requestType,
                                                                           const std::string& url = {});
