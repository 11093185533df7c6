#pragma once

// The statuses reply: <statuses><status>...</status></statuses> or one <status>. Each status
// becomes a dictionary keyed by the reply's element names: texts as strings (all runs joined,
// whitespace between elements left out), "user", "place" and "retweeted_status" as nested
// dictionaries (deeper elements flattened into the nearest one), "protected", "truncated" and
// "following" as booleans, "created_at" ("EEE MMM dd HH:mm:ss +0000 yyyy", which is UTC) as a
// date, and "source_api_request_type" the request's type. Read with libxml2's streaming reader;
// a reply that is not well-formed XML, an empty one included, is an error.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"
#include "sharing/twitter/KWTwitterXMLParser.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class KWTwitterStatusesParser : public KWTwitterParserOf<KWTwitterStatusesParser, KWTwitterXMLParser> {
protected:
    friend class KWTwitterXMLParser;
    using KWTwitterParserOf::KWTwitterParserOf;
    void didStartElement(const std::string& name) override;
    void foundCharacters(const std::string& text) override;
    void didEndElement(const std::string& name) override;
    // The element that opens each item, and those that hold a nested dictionary inside one.
    virtual const char* itemElement() const { return "status"; }
    virtual bool isContainer(const std::string& name) const;
};

// The same reading for <users><user> (with a nested "status"), <direct-messages><direct_message>
// (with "sender" and "recipient") and <lists><list> (with its owner "user"; the fields after the
// owner go back to the list, as in the other replies: left in the owner's dictionary, they would
// be read as the owner's).
class KWTwitterUsersParser : public KWTwitterParserOf<KWTwitterUsersParser, KWTwitterStatusesParser> {
protected:
    friend class KWTwitterXMLParser;
    using KWTwitterParserOf::KWTwitterParserOf;
    const char* itemElement() const override { return "user"; }
    bool isContainer(const std::string& name) const override;
};

class KWTwitterMessagesParser : public KWTwitterParserOf<KWTwitterMessagesParser, KWTwitterStatusesParser> {
protected:
    friend class KWTwitterXMLParser;
    using KWTwitterParserOf::KWTwitterParserOf;
    const char* itemElement() const override { return "direct_message"; }
    bool isContainer(const std::string& name) const override;
};

class KWTwitterUserListsParser : public KWTwitterParserOf<KWTwitterUserListsParser, KWTwitterStatusesParser> {
protected:
    friend class KWTwitterXMLParser;
    using KWTwitterParserOf::KWTwitterParserOf;
    const char* itemElement() const override { return "list"; }
    bool isContainer(const std::string& name) const override;
};

// One dictionary for the whole reply, every element a text key ("remaining_hits" a number).
class KWTwitterMiscParser : public KWTwitterParserOf<KWTwitterMiscParser, KWTwitterStatusesParser> {
protected:
    friend class KWTwitterXMLParser;
    using KWTwitterParserOf::KWTwitterParserOf;
    void didStartElement(const std::string& name) override;
    void didEndElement(const std::string& name) override;
};

// <id_list><ids><id>1</id>...</ids><next_cursor>..</next_cursor></id_list>: the ids as a list of
// texts under "ids", the other fields as texts.
class KWTwitterSocialGraphParser : public KWTwitterStatusesParser {
public:
    static std::unique_ptr<KWTwitterSocialGraphParser> parserWithXML(std::string xml,
                                                                     KWTwitterParserDelegate* delegate,
                                                                     std::string identifier, int requestType,
                                                                     int responseType) {
        return make<KWTwitterSocialGraphParser>(std::move(xml), delegate, std::move(identifier), requestType,
                                                responseType);
    }

    // The ids of the "ids" element being read.
    platform::Array twitterIDs;

protected:
    friend class KWTwitterXMLParser;
    using KWTwitterStatusesParser::KWTwitterStatusesParser;
    void didStartElement(const std::string& name) override;
    void foundCharacters(const std::string& text) override;
    void didEndElement(const std::string& name) override;

private:
    bool m_inIds = false;
};

// The readers above for callers that want the result as a value rather than through a delegate.

platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseStatuses(const std::string& xml,
                                                                             int requestType);
platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseUsers(const std::string& xml,
                                                                          int requestType);
platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseMessages(const std::string& xml,
                                                                             int requestType);
platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseUserLists(const std::string& xml,
                                                                              int requestType);
// Here and in the id lists, the flags and "created_at" are read as in a status.
platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseMisc(const std::string& xml);
platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseSocialGraph(const std::string& xml,
                                                                                int requestType);
std::optional<platform::Date> KWTwitterParseDate(const std::string& text);
// A UTC time given by its English month abbreviation ("Jan".."Dec") and its fields; nothing when a
// field is out of range. Both the reply dates and the HTTP dates end here.
std::optional<platform::Date> KWTwitterUTCDate(const char* month, int year, int day, int hour, int minute,
                                               int second);
extern const char* const kKWTwitterMonths[12];
extern const char* const kKWTwitterWeekdays[7]; // "Sun" to "Sat", as struct tm counts them
