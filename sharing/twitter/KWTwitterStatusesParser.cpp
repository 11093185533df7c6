/*
 * Turns Twitter's XML replies into dictionaries. The base reader calls the start, text and end
 * handlers as it walks a reply, and they share m_currentNode, which points into m_parsedObjects at
 * the dictionary being filled. A start tag creates a key, text is appended to it, and the end tag
 * converts the value or moves the pointer. Subclasses change which elements open an item or a
 * nested dictionary, or replace handlers. The free functions at the end run one reader and return
 * its result.
 */
#include "sharing/twitter/KWTwitterStatusesParser.h"

#include "platform/foundation/Date.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

const char* const kKWTwitterMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kKWTwitterWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Checks the fields, then lets timegm count the seconds. A second of 60 passes, and timegm carries
// it into the next minute. 29 February 2000 passes because 2000 divides by 400; 29 February 1900
// gives nothing, since 1900 divides by 100 but not by 400.
std::optional<platform::Date> KWTwitterUTCDate(const char* month, int year, int day, int hour, int minute,
                                               int second) {
    int monthIndex = -1;
    for (int i = 0; i < 12; ++i)
        if (std::strcmp(month, kKWTwitterMonths[i]) == 0)
            monthIndex = i;
    if (monthIndex < 0 || day < 1 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    // A day the month does not have (31 February) is no date, not one in the next month.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int monthDays[12] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day > monthDays[monthIndex])
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = monthIndex;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads the fields as UTC; mktime would shift them by the machine's time zone.
    return platform::Date::fromUnixTime(static_cast<double>(::timegm(&tm)));
}

std::optional<platform::Date> KWTwitterParseDate(const std::string& value) {
    // "EEE MMM dd HH:mm:ss +0000 yyyy": the offset is always +0000, so the time is UTC.
    // The whole text, from an English weekday to the year: anything else stays text.
    char weekday[4] = {}, month[4] = {}, offset[6] = {};
    int day = 0, hour = 0, minute = 0, second = 0, year = 0, end = 0;
    // %n is not counted among the 8 conversions but puts the number of characters read into end:
    // "Wed Aug 27 13:08:45 +0000 2008" gives 30, the size of the text, and a trailing character
    // would make the two differ. The weekday only has to be a known name; it is not compared with
    // the date.
    if (std::sscanf(value.c_str(), "%3s %3s %d %d:%d:%d %5s %d%n", weekday, month, &day, &hour, &minute,
                    &second, offset, &year, &end) != 8 ||
        static_cast<size_t>(end) != value.size() || std::strcmp(offset, "+0000") != 0 ||
        std::none_of(std::begin(kKWTwitterWeekdays), std::end(kKWTwitterWeekdays),
                     [&](const char* name) { return std::strcmp(weekday, name) == 0; }))
        return std::nullopt;
    return KWTwitterUTCDate(month, year, day, hour, minute, second);
}

namespace {

bool isOneOf(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* candidate : names)
        if (name == candidate)
            return true;
    return false;
}

// parserWithXML reads the whole reply before it returns, so outcome is filled by the next line. It
// holds its own copy, which outlasts the temporary reader.
template <class Parser>
platform::Expected<std::vector<platform::Dictionary>> readWith(const std::string& xml, int requestType) {
    KWTwitterParserOutcome outcome;
    Parser::parserWithXML(xml, &outcome, std::string(), requestType, 0);
    return outcome.result;
}

} // namespace

// The key is set when the element opens, so an element without text ends as an empty string and a
// repeated one replaces the earlier value.
void KWTwitterStatusesParser::didStartElement(const std::string& name) {
    setLastOpenedElement(name);
    if (name == itemElement()) {
        m_parsedObjects.emplace_back();
        // Growing the vector may move the earlier dictionaries, so the pointer is taken anew after
        // each emplace_back.
        m_currentNode = &m_parsedObjects.back();
    } else if (m_currentNode && isContainer(name)) {
        (*m_currentNode)[name] = platform::Dictionary{};
        m_currentNode = &(*m_currentNode)[name].asDictionary();
    } else if (m_currentNode) {
        (*m_currentNode)[name] = std::string();
    }
}

// Appends, because one element's text can arrive in several runs, for example around a CDATA
// section. Text after a child's end tag is dropped, since that tag cleared lastOpenedElement; this
// also keeps out the blanks before a parent's closing tag, which the walk reports as text.
void KWTwitterStatusesParser::foundCharacters(const std::string& text) {
    if (!m_currentNode || !lastOpenedElement())
        return;
    auto found = m_currentNode->find(*lastOpenedElement());
    if (found != m_currentNode->end() && found->second.isString())
        found->second = found->second.asString() + text;
}

void KWTwitterStatusesParser::didEndElement(const std::string& name) {
    // This has to come before m_currentNode moves: it converts the closing field in the dictionary
    // that holds it.
    KWTwitterXMLParser::didEndElement(name);
    if (!m_currentNode)
        return;
    // Back to the item itself, not to an enclosing container: a retweet's fields after its user
    // land in the outer status.
    if (isContainer(name)) {
        m_currentNode = &m_parsedObjects.back();
    } else if (name == itemElement()) {
        // addSource writes through m_currentNode, so it runs before the pointer is cleared.
        addSource();
        m_currentNode = nullptr;
    }
}

bool KWTwitterStatusesParser::isContainer(const std::string& name) const {
    return isOneOf(name, {"user", "place", "retweeted_status"});
}

bool KWTwitterUsersParser::isContainer(const std::string& name) const {
    return name == "status";
}

bool KWTwitterMessagesParser::isContainer(const std::string& name) const {
    return isOneOf(name, {"sender", "recipient"});
}

bool KWTwitterUserListsParser::isContainer(const std::string& name) const {
    return name == "user";
}

void KWTwitterMiscParser::didStartElement(const std::string& name) {
    if (m_parsedObjects.empty()) {
        m_parsedObjects.emplace_back();
        m_currentNode = &m_parsedObjects.back();
    }
    setLastOpenedElement(name);
    (*m_currentNode)[name] = std::string();
}

void KWTwitterMiscParser::didEndElement(const std::string& name) {
    KWTwitterXMLParser::didEndElement(name);
    if (name != "remaining_hits" || !m_currentNode)
        return;
    platform::Value& hits = (*m_currentNode)[name];
    // strtoll gives 0 for text that does not start with a number, so an empty element becomes 0;
    // "150" becomes 150.
    if (hits.isString())
        hits = static_cast<int64_t>(std::strtoll(hits.asString().c_str(), nullptr, 10));
}

void KWTwitterSocialGraphParser::didStartElement(const std::string& name) {
    setLastOpenedElement(name);
    if (name == "ids") {
        m_parsedObjects.emplace_back();
        m_currentNode = &m_parsedObjects.back();
        twitterIDs.clear();
        m_inIds = true;
    } else if (name == "id" && m_inIds) {
        // The entry is added at the start tag, so an id without text keeps its place as an empty
        // string.
        twitterIDs.emplace_back(std::string());
    } else if (m_currentNode) {
        (*m_currentNode)[name] = std::string();
    }
}

void KWTwitterSocialGraphParser::foundCharacters(const std::string& text) {
    if (!lastOpenedElement())
        return;
    if (*lastOpenedElement() == "id" && m_inIds && !twitterIDs.empty()) {
        twitterIDs.back() = twitterIDs.back().asString() + text;
        return;
    }
    KWTwitterStatusesParser::foundCharacters(text);
}

void KWTwitterSocialGraphParser::didEndElement(const std::string& name) {
    KWTwitterXMLParser::didEndElement(name);
    if (!m_currentNode)
        return;
    if (name == "ids") {
        (*m_currentNode)["ids"] = twitterIDs;
        m_inIds = false;
        m_currentNode = &m_parsedObjects.back();
    } else if (name == "id_list") {
        addSource();
        m_currentNode = nullptr;
    }
}

// A well-formed reply without any status is a success with an empty vector, not an error.
platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseStatuses(const std::string& xml,
                                                                             int requestType) {
    return readWith<KWTwitterStatusesParser>(xml, requestType);
}

platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseUsers(const std::string& xml,
                                                                          int requestType) {
    return readWith<KWTwitterUsersParser>(xml, requestType);
}

platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseMessages(const std::string& xml,
                                                                             int requestType) {
    return readWith<KWTwitterMessagesParser>(xml, requestType);
}

platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseUserLists(const std::string& xml,
                                                                              int requestType) {
    return readWith<KWTwitterUserListsParser>(xml, requestType);
}

platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseMisc(const std::string& xml) {
    // The type is 0 because this reader never calls addSource and so never stores it.
    return readWith<KWTwitterMiscParser>(xml, 0);
}

platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseSocialGraph(const std::string& xml,
                                                                                int requestType) {
    return readWith<KWTwitterSocialGraphParser>(xml, requestType);
}
