#include "sharing/twitter/KWTwitterStatusesParser.h"

#include "platform/foundation/Date.h"

#include <array>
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

std::optional<platform::Date> KWTwitterParseDate(const std::string& value) {
    // "EEE MMM dd HH:mm:ss +0000 yyyy": the offset is always +0000, so the time is UTC.
    static const std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char weekday[4] = {}, month[4] = {}, offset[6] = {};
    int day = 0, hour = 0, minute = 0, second = 0, year = 0;
    if (std::sscanf(value.c_str(), "%3s %3s %d %d:%d:%d %5s %d", weekday, month, &day, &hour, &minute,
                    &second, offset, &year) != 8 ||
        std::strcmp(offset, "+0000") != 0)
        return std::nullopt;
    int monthIndex = -1;
    for (size_t i = 0; i < kMonths.size(); ++i)
        if (std::strcmp(month, kMonths[i]) == 0)
            monthIndex = static_cast<int>(i);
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

platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseStatuses(const std::string& xml,
                                                                             int requestType) {
    if (xml.empty())
        return platform::Error{2, "the reply is empty"};
    // No network access and no entity expansion: a reply cannot make us fetch or grow anything.
    std::unique_ptr<xmlTextReader, ReaderDeleter> reader(
        xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8",
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!reader)
        return platform::Error{1, "the reply could not be read"};
    std::vector<platform::Dictionary> statuses;
    platform::Dictionary* current = nullptr;
    std::optional<std::string> lastOpened;
    auto endElement = [&](const std::string& name) {
        lastOpened.reset();
        if (!current)
            return;
        if (platform::Value* value = current->find(name) != current->end() ? &(*current)[name] : nullptr;
            value && value->isString()) {
            if (name == "protected" || name == "truncated" || name == "following")
                *value = value->asString() == "true";
            else if (name == "created_at")
                if (auto date = KWTwitterParseDate(value->asString()))
                    *value = *date;
        }
        if (name == "user" || name == "place" || name == "retweeted_status") {
            current = &statuses.back();
        } else if (name == "status") {
            if (!current->count("source_api_request_type"))
                (*current)["source_api_request_type"] = requestType;
            current = nullptr;
        }
    };
    int result = 0;
    while ((result = xmlTextReaderRead(reader.get())) == 1) {
        const int type = xmlTextReaderNodeType(reader.get());
        const std::string name = text(xmlTextReaderConstLocalName(reader.get()));
        if (type == XML_READER_TYPE_ELEMENT) {
            lastOpened = name;
            if (name == "status") {
                statuses.emplace_back();
                current = &statuses.back();
            } else if (current && (name == "user" || name == "place" || name == "retweeted_status")) {
                (*current)[name] = platform::Dictionary{};
                current = &(*current)[name].asDictionary();
            } else if (current) {
                (*current)[name] = std::string();
            }
            if (xmlTextReaderIsEmptyElement(reader.get()))
                endElement(name);
        } else if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
                   type == XML_READER_TYPE_WHITESPACE || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) {
            if (!current || !lastOpened)
                continue;
            auto found = current->find(*lastOpened);
            if (found != current->end() && found->second.isString())
                found->second = found->second.asString() + text(xmlTextReaderConstValue(reader.get()));
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            endElement(name);
        }
    }
    if (result != 0)
        return platform::Error{2, "the reply is not well-formed XML"};
    return statuses;
}
