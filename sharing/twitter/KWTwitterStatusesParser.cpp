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

platform::Expected<std::vector<platform::Dictionary>> KWTwitterParseStatuses(const std::string& xml) {
    if (xml.empty())
        return std::vector<platform::Dictionary>{};
    std::unique_ptr<xmlTextReader, ReaderDeleter> reader(
        xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8",
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!reader)
        return platform::Error{1, "the reply could not be read"};
    std::vector<platform::Dictionary> statuses;
    std::vector<platform::Dictionary*> open; // status, then user when inside one
    std::string element;
    std::string content;
    int result = 0;
    while ((result = xmlTextReaderRead(reader.get())) == 1) {
        const int type = xmlTextReaderNodeType(reader.get());
        const std::string name = text(xmlTextReaderConstLocalName(reader.get()));
        if (type == XML_READER_TYPE_ELEMENT) {
            if (name == "status" && open.empty()) {
                statuses.emplace_back();
                open.push_back(&statuses.back());
            } else if (name == "user" && open.size() == 1) {
                (*open.back())["user"] = platform::Dictionary{};
                open.push_back(&(*open.back())["user"].asDictionary());
            }
            element = name;
            content.clear();
            if (xmlTextReaderIsEmptyElement(reader.get()) && !open.empty() && name != "status" &&
                name != "user")
                (*open.back())[name] = std::string();
        } else if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA) {
            content += text(xmlTextReaderConstValue(reader.get()));
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            if ((name == "status" && open.size() == 1) || (name == "user" && open.size() == 2)) {
                open.pop_back();
            } else if (!open.empty() && name == element) {
                if (name == "created_at") {
                    if (auto date = KWTwitterParseDate(content))
                        (*open.back())[name] = *date;
                    else
                        (*open.back())[name] = content;
                } else {
                    (*open.back())[name] = content;
                }
            }
            element.clear();
            content.clear();
        }
    }
    if (result != 0)
        return platform::Error{2, "the reply is not well-formed XML"};
    return statuses;
}
