#include "sharing/twitter/KWTwitterStatusesParser.h"

#include "platform/foundation/Date.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <libxml/xmlreader.h>
#include <memory>

namespace {

struct ReaderDeleter {
    void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};

std::string text(const xmlChar* value) {
    return value ? reinterpret_cast<const char*>(value) : std::string();
}

} // namespace

const char* const kKWTwitterMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::optional<platform::Date> KWTwitterUTCDate(const char* month, int year, int day, int hour, int minute,
                                               int second) {
    int monthIndex = -1;
    for (int i = 0; i < 12; ++i)
        if (std::strcmp(month, kKWTwitterMonths[i]) == 0)
            monthIndex = i;
    if (monthIndex < 0 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = monthIndex;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return platform::Date::fromUnixTime(static_cast<double>(::timegm(&tm)));
}

std::optional<platform::Date> KWTwitterParseDate(const std::string& value) {
    // "EEE MMM dd HH:mm:ss +0000 yyyy": the offset is always +0000, so the time is UTC.
    char weekday[4] = {}, month[4] = {}, offset[6] = {};
    int day = 0, hour = 0, minute = 0, second = 0, year = 0;
    if (std::sscanf(value.c_str(), "%3s %3s %d %d:%d:%d %5s %d", weekday, month, &day, &hour, &minute,
                    &second, offset, &year) != 8 ||
        std::strcmp(offset, "+0000") != 0)
        return std::nullopt;
    return KWTwitterUTCDate(month, year, day, hour, minute, second);
}

namespace {

// What every reader does first when an element closes: the fields the service sends as text
// but means as a flag or a time become one.
void convertKnownField(platform::Dictionary& node, const std::string& name) {
    auto found = node.find(name);
    if (found == node.end() || !found->second.isString())
        return;
    platform::Value& value = found->second;
    if (name == "protected" || name == "truncated" || name == "following")
        value = value.asString() == "true";
    else if (name == "created_at")
        if (auto date = KWTwitterParseDate(value.asString()))
            value = *date;
}

// The shape of one kind of list reply: the element that opens each item and the elements that
// hold nested dictionaries inside it.
struct ItemShape {
    const char* item;
    std::vector<std::string> containers;
};

bool isContainer(const ItemShape& shape, const std::string& name) {
    for (const std::string& container : shape.containers)
        if (container == name)
            return true;
    return false;
}

// No network access and no entity expansion: a reply cannot make us fetch or grow anything.
platform::Expected<std::unique_ptr<xmlTextReader, ReaderDeleter>> openReader(const std::string& xml) {
    if (xml.empty())
        return platform::Error{2, "the reply is empty"};
    std::unique_ptr<xmlTextReader, ReaderDeleter> reader(
        xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8",
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!reader)
        return platform::Error{1, "the reply could not be read"};
    return reader;
}

// Walks a reply: `visit` sees each start tag, text run and end tag, names as written (a prefix
// stays part of the name). A run of blanks is text of its element only when no child element
// follows it, so the blanks that lay out a reply never enter a value while an element holding
// only blanks keeps them.
template <typename Visit> platform::Expected<void> walk(const std::string& xml, Visit visit) {
    auto opened = openReader(xml);
    if (!opened)
        return opened.error();
    std::unique_ptr<xmlTextReader, ReaderDeleter> reader = std::move(*opened);
    std::string blanks;
    int result = 0;
    while ((result = xmlTextReaderRead(reader.get())) == 1) {
        const int type = xmlTextReaderNodeType(reader.get());
        const std::string name = text(xmlTextReaderConstName(reader.get()));
        if (type == XML_READER_TYPE_ELEMENT) {
            blanks.clear();
            visit(XML_READER_TYPE_ELEMENT, name, std::string());
            if (xmlTextReaderIsEmptyElement(reader.get()))
                visit(XML_READER_TYPE_END_ELEMENT, name, std::string());
        } else if (type == XML_READER_TYPE_WHITESPACE || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) {
            blanks += text(xmlTextReaderConstValue(reader.get()));
        } else if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA) {
            visit(XML_READER_TYPE_TEXT, name, blanks + text(xmlTextReaderConstValue(reader.get())));
            blanks.clear();
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            if (!blanks.empty())
                visit(XML_READER_TYPE_TEXT, name, blanks);
            blanks.clear();
            visit(XML_READER_TYPE_END_ELEMENT, name, std::string());
        }
    }
    if (result != 0)
        return platform::Error{2, "the reply is not well-formed XML"};
    return {};
}

platform::Expected<std::vector<platform::Dictionary>> parseItems(const std::string& xml, int requestType,
                                                                 const ItemShape& shape) {
    std::vector<platform::Dictionary> statuses;
    platform::Dictionary* current = nullptr;
    std::optional<std::string> lastOpened;
    const platform::Expected<void> walked =
        walk(xml, [&](int type, const std::string& name, const std::string& run) {
            if (type == XML_READER_TYPE_ELEMENT) {
                lastOpened = name;
                if (name == shape.item) {
                    statuses.emplace_back();
                    current = &statuses.back();
                } else if (current && isContainer(shape, name)) {
                    (*current)[name] = platform::Dictionary{};
                    current = &(*current)[name].asDictionary();
                } else if (current) {
                    (*current)[name] = std::string();
                }
            } else if (type == XML_READER_TYPE_TEXT) {
                if (!current || !lastOpened)
                    return;
                auto found = current->find(*lastOpened);
                if (found != current->end() && found->second.isString())
                    found->second = found->second.asString() + run;
            } else {
                lastOpened.reset();
                if (!current)
                    return;
                convertKnownField(*current, name);
                if (isContainer(shape, name)) {
                    current = &statuses.back();
                } else if (name == shape.item) {
                    if (!current->count("source_api_request_type"))
                        (*current)["source_api_request_type"] = requestType;
                    current = nullptr;
                }
            }
        });
    if (!walked)
        return walked.error();
    return statuses;
}

} // namespace

platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseStatuses(const std::string& xml,
                                                                             int requestType) {
    return parseItems(xml, requestType, {"status", {"user", "place", "retweeted_status"}});
}

platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseUsers(const std::string& xml,
                                                                          int requestType) {
    return parseItems(xml, requestType, {"user", {"status"}});
}

platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseMessages(const std::string& xml,
                                                                             int requestType) {
    return parseItems(xml, requestType, {"direct_message", {"sender", "recipient"}});
}

platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseUserLists(const std::string& xml,
                                                                              int requestType) {
    return parseItems(xml, requestType, {"list", {"user"}});
}

platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseMisc(const std::string& xml) {
    std::vector<platform::Dictionary> out;
    std::optional<std::string> lastOpened;
    const platform::Expected<void> walked =
        walk(xml, [&](int type, const std::string& name, const std::string& run) {
            if (type == XML_READER_TYPE_ELEMENT) {
                if (out.empty())
                    out.emplace_back();
                lastOpened = name;
                out.back()[name] = std::string();
            } else if (type == XML_READER_TYPE_TEXT) {
                if (lastOpened && !out.empty())
                    out.back()[*lastOpened] = out.back()[*lastOpened].asString() + run;
            } else {
                lastOpened.reset();
                if (!out.empty())
                    convertKnownField(out.back(), name);
                if (name == "remaining_hits" && !out.empty())
                    out.back()[name] =
                        static_cast<int64_t>(std::strtoll(out.back()[name].asString().c_str(), nullptr, 10));
            }
        });
    if (!walked)
        return walked.error();
    return out;
}

platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseSocialGraph(const std::string& xml,
                                                                                int requestType) {
    std::vector<platform::Dictionary> out;
    platform::Array ids;
    std::optional<std::string> lastOpened;
    bool inIds = false;
    const platform::Expected<void> walked = walk(xml, [&](int type, const std::string& name,
                                                          const std::string& run) {
        if (type == XML_READER_TYPE_ELEMENT) {
            lastOpened = name;
            if (name == "ids") {
                out.emplace_back();
                ids.clear();
                inIds = true;
            } else if (name == "id" && inIds) {
                ids.emplace_back(std::string());
            } else if (!out.empty()) {
                out.back()[name] = std::string();
            }
        } else if (type == XML_READER_TYPE_TEXT) {
            if (!lastOpened)
                return;
            if (*lastOpened == "id" && inIds && !ids.empty())
                ids.back() = ids.back().asString() + run;
            else if (!out.empty() && out.back().count(*lastOpened) && out.back()[*lastOpened].isString())
                out.back()[*lastOpened] = out.back()[*lastOpened].asString() + run;
        } else {
            lastOpened.reset();
            if (!out.empty())
                convertKnownField(out.back(), name);
            if (name == "ids" && !out.empty()) {
                out.back()["ids"] = ids;
                inIds = false;
            } else if (name == "id_list" && !out.empty() && !out.back().count("source_api_request_type")) {
                out.back()["source_api_request_type"] = requestType;
            }
        }
    });
    if (!walked)
        return walked.error();
    return out;
}
