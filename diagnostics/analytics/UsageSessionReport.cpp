/*
 * Turns analytics sessions into the binary body of a report. One session becomes a record: data()
 * takes the session's mutex and dataLocked() appends the fields one after another, with a count or
 * a flag ahead of whatever varies in number. dataForSessions() then writes the report's own
 * header, copies the finished records in behind it and closes with a checksum over the bytes so
 * far. A reader has only the order and width of the fields to go by, so changing either changes
 * the format.
 */
#include "diagnostics/analytics/UsageDeviceIdentifiers.h"
#include "diagnostics/analytics/UsageFileCache.h"
#include "diagnostics/analytics/UsageImageCache.h"
#include "diagnostics/analytics/UsageProtocolData.h"
#include "diagnostics/analytics/UsageSession.h"
#include "diagnostics/analytics/UsageUtil.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

using P = UsageProtocolData;

// Caps a list's size at what the 16-bit count field can hold. A bare cast would wrap: 70000 would
// be written as 4464, where this writes 65535.
uint16_t count16(size_t count) {
    return uint16_t(std::min<size_t>(count, 0xFFFF));
}

// Writes a lone 0 when no ads are wanted, otherwise three numbers. The second holds a single
// choice, with re-engagement ahead of video and video ahead of AppCircle, while appSpot has a
// field of its own. With the four flags on, the output is 3, 5, 1; with only appSpot on, it is 3,
// 0, 1.
void appendAdRequest(bool appCircle, bool video, bool appSpot, bool reEngage, platform::Data& data) {
    if (!appCircle && !video && !appSpot && !reEngage) {
        P::appendUshort(0, data);
        return;
    }
    P::appendUshort(3, data);
    P::appendUshort(reEngage ? 5 : video ? 3 : appCircle ? 1 : 0, data);
    P::appendUshort(appSpot ? 1 : 0, data);
}

} // namespace

std::optional<platform::Data> UsageSession::data() const {
    std::lock_guard lock(m_mutex);
    return dataLocked();
}

// Takes no lock itself, so the caller must already hold m_mutex. An event count or error entry of
// the wrong shape gives up the whole record, because the list's length has been written by then
// and an entry cannot simply be left out.
std::optional<platform::Data> UsageSession::dataLocked() const {
    platform::Data data;
    P::appendUshort(uint16_t(m_serializationVersion), data);
    P::appendString(m_appVersion, data);
    P::appendTimestamp(m_startTime, data);
    // A session without an end time writes -1 in place of a duration.
    P::appendLong(m_endTime ? P::timeIntervalFrom(m_startTime, m_endTime) : -1, data);
    P::appendLong(m_totalPauseIntervalMillis, data);
    P::appendString(m_locale, data);
    P::appendString(m_timeZone, data);
    P::appendBoolean(m_internetAvailable, data);
    P::appendString(m_userID.value_or(""), data);
    P::appendBoolean(true, data);
    P::appendDouble(m_latitude, data);
    P::appendDouble(m_longitude, data);
    P::appendFloat(m_accuracy, data);
    P::appendInt(m_pageViewCount, data);
    P::appendByte(int8_t(m_gender), data);
    // The flag tells the reader whether a timestamp follows; without an age the next bytes are
    // already the event counts.
    P::appendBoolean(m_age.has_value(), data);
    if (m_age)
        P::appendTimestamp(m_age, data);
    P::appendUshort(count16(m_eventCounts.size()), data);
    for (const auto& [name, count] : m_eventCounts) {
        if (!count.isInteger())
            return std::nullopt;
        P::appendString(name, data);
        // Held within 32 bits, so a count of 3000000000 is written as 2147483647 and does not wrap
        // to a negative number.
        P::appendInt(int32_t(std::clamp<int64_t>(count.asInteger(), INT32_MIN, INT32_MAX)), data);
    }
    P::appendUshort(count16(m_eventLog.size()), data);
    for (const auto& event : m_eventLog) {
        // Events are written relative to the session's start, the same m_startTime that was
        // appended near the top of the record.
        auto record = event->dataRelativeToSessionStart(m_startTime);
        data.insert(data.end(), record.begin(), record.end());
    }
    P::appendBoolean(m_eventLogComplete, data);
    P::appendInt(m_totalErrorCount, data);
    P::appendUshort(count16(m_errors.size()), data);
    for (const auto& error : m_errors) {
        // Only the shape is strict: an entry must be an array of five. A field of the wrong type
        // inside it is replaced, by 0 for the number, no date for the timestamp and an empty
        // string for the texts.
        if (!error.isArray() || error.asArray().size() != 5)
            return std::nullopt;
        const auto& fields = error.asArray();
        P::appendUshort(
            uint16_t(std::clamp<int64_t>(fields[0].isInteger() ? fields[0].asInteger() : 0, 0, 0xFFFF)),
            data);
        P::appendTimestamp(
            fields[1].isDate() ? std::optional<platform::Date>(fields[1].asDate()) : std::nullopt, data);
        for (size_t i = 2; i < 5; ++i)
            P::appendString(fields[i].isString() ? fields[i].asString() : std::string(), data);
    }
    // Impressions go as short data, so that a reader can step over them.
    for (const auto* log : {&m_adLog, &m_appSpotAdLog}) {
        P::appendUshort(count16(log->size()), data);
        for (const auto& entry : *log)
            P::appendShortData(entry, data);
    }
    return data;
}

// Builds the table of the common reflected CRC-32, one entry for each byte value. The static is
// filled on the first call, safely even if threads race for it, and the reference stays valid
// afterwards.
const std::array<uint32_t, 256>& UsageSession::generateChecksumTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> entries{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t value = n;
            // Eight shifts, one for each bit of the index. Entry 128 shifts down to 1 in seven
            // steps, and the eighth drops that bit and leaves 0xEDB88320.
            for (int shift = 0; shift < 8; ++shift)
                value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
            entries[n] = value;
        }
        return entries;
    }();
    return table;
}

// Computes the CRC-32 of the bytes present and appends it, so it must be the last thing written:
// later bytes would not be covered. Empty data gives 0, and the ASCII text "123456789" gives
// 0xCBF43926, which is returned as the negative number -873187034 with the same bits.
int32_t UsageSession::appendSessionsDataChecksum(platform::Data& data) {
    const std::array<uint32_t, 256>& table = generateChecksumTable();
    uint32_t sum = 0xFFFFFFFFu;
    for (uint8_t byte : data)
        sum = table[(sum ^ byte) & 0xFF] ^ (sum >> 8);
    const uint32_t checksum = ~sum;
    P::appendInt(int32_t(checksum), data);
    return int32_t(checksum);
}

platform::Data UsageSession::dataForSessions(const std::vector<platform::Data>& records, bool appCircle,
                                             bool video, bool appSpot, bool reEngage,
                                             const std::optional<ReportHeader>& header) {
    platform::Data data;
    P::appendUshort(kReportFormat, data);
    std::optional<ReportHeader> facts = header;
    // A header passed in wins over the current session. With neither, the key and version go out
    // empty and the start time is absent, but the fields are still written so that the layout
    // holds.
    if (!facts)
        if (auto current = currentSession())
            facts = current->reportHeader();
    // Has to come before UsageImageCache::instance() is read below, so that the ids of the cache
    // set up here can be listed in this report.
    if (appCircle || video || appSpot || reEngage)
        UsageImageCache::createInstanceWithFileCache(
            UsageFileCache::createInstanceWithApiKey(facts ? facts->apiKey : "", getAgentVersion()));
    appendAdRequest(appCircle, video, appSpot, reEngage, data);
    auto images = UsageImageCache::instance();
    P::appendLong(images ? images->cacheUpdateTimestamp() : 0, data);
    const std::vector<std::string> ids = images ? images->storedIds() : std::vector<std::string>();
    P::appendUshort(count16(ids.size()), data);
    // Stops at the same limit as count16(), so the number of entries matches the count just
    // written. An id that does not begin with a number is sent as 0, which is what strtoll returns
    // for it.
    for (size_t i = 0; i < ids.size() && i < 0xFFFF; ++i) {
        P::appendByte(1, data);
        P::appendLong(std::strtoll(ids[i].c_str(), nullptr, 10), data);
    }
    // isIPad() is fixed at false in UsageUtil.h, so 2 is the value written.
    P::appendUshort(UsageUtil::isIPad() ? 8 : 2, data);
    P::appendUshort(uint16_t(kAgentVersion), data);
    P::appendTimestamp(platform::now(), data);
    P::appendString(facts ? facts->apiKey : "", data);
    P::appendString(facts ? facts->appVersion : "", data);
    P::appendUshort(3, data);
    P::appendUshort(2, data);
    P::appendShortData(UsageDeviceIdentifiers::getMACBasedUID(), data);
    P::appendUshort(4, data);
    P::appendShortData(UsageDeviceIdentifiers::getMACUID(), data);
    P::appendUshort(3, data);
    int32_t status = 0;
    P::appendString(UsageDeviceIdentifiers::getCFUUIDBasedUIDAndStatus(status), data);
    P::appendByte(int8_t(status), data);
    P::appendTimestamp(initialTimestamp(), data);
    P::appendTimestamp(facts ? facts->startTime : std::nullopt, data);
    const platform::Device& device = platform::Device::current();
    const std::pair<const char*, std::string> properties[] = {
        {"device.model.1", devicePlatform()},
        {"device.os.version", device.systemVersion},
        // The main screen, upright whatever the status bar's orientation (not the agent's canvas).
        {"scr.width", std::to_string(int64_t(std::trunc(platform::Window::kScreenSize.width)))},
        {"scr.height", std::to_string(int64_t(std::trunc(platform::Window::kScreenSize.height)))},
    };
    // Must equal the number of entries in properties; adding a property means raising this too.
    P::appendUshort(4, data);
    for (const auto& [key, value] : properties) {
        P::appendString(key, data);
        P::appendString(value, data);
    }
    P::appendUshort(count16(records.size()), data);
    // The records go in as they are, without a length of their own, and stop where the 16-bit
    // count does.
    for (size_t i = 0; i < records.size() && i < 0xFFFF; ++i)
        data.insert(data.end(), records[i].begin(), records[i].end());
    appendSessionsDataChecksum(data);
    return data;
}

// Asks for the four kinds of ads and passes no header, so the report's facts come from the current
// session.
platform::Data UsageSession::dataForSessions(const std::vector<platform::Data>& records) {
    return dataForSessions(records, true, true, true, true);
}
