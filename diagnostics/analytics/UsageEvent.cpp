/*
 * Builds usage events, stores and restores them through a keyed archive, and writes their binary
 * report form. A new event takes its time and number at construction, while a restored one keeps
 * what was archived. Report times are worked out only when the bytes are written, since the start
 * offset depends on the session start passed in.
 */
#include "diagnostics/analytics/UsageEvent.h"

#include "diagnostics/analytics/UsageAutoIncrement.h"
#include "diagnostics/analytics/UsageProtocolData.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <algorithm>

namespace {

// Strings are taken as they are; a parameter of another type is written as its description,
// because the report carries only strings.
std::string text(const platform::Value& value) {
    return value.isString() ? value.asString() : value.description();
}

} // namespace

UsageEvent::UsageEvent(std::string eventName, bool isTimed, platform::Dictionary eventParameters)
    : name(std::move(eventName)), started(platform::now()), timed(isTimed),
      parameters(std::move(eventParameters)),
      eventLogId(UsageAutoIncrement::instance().nextCountFor(UsageAutoIncrement::kEvents)) {}

// Each object is checked for its type before use, so a missing or mistyped entry falls back to an
// empty name, a default date, no end or no parameters. The counter is not touched: the event keeps
// its archived number.
UsageEvent::UsageEvent(platform::KeyedUnarchiver& coder) {
    platform::Value value = coder.decodeValue("name");
    name = value.isString() ? value.asString() : std::string();
    value = coder.decodeValue("started");
    started = value.isDate() ? value.asDate() : platform::Date();
    value = coder.decodeValue("ended");
    if (value.isDate())
        ended = value.asDate();
    timed = coder.decodeBool("timed");
    value = coder.decodeValue("parameters");
    if (value.isDictionary())
        parameters = value.asDictionary();
    automaticallyEnded = coder.decodeBool("automaticallyEnded");
    eventLogId = coder.decodeInt64("eventLogId");
}

void UsageEvent::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeValue("name", platform::Value(name));
    coder.encodeValue("started", platform::Value(started));
    // An event without an end is stored as an empty value, which the decoding constructor does not
    // take for a date, so it comes back still without one.
    coder.encodeValue("ended", ended ? platform::Value(*ended) : platform::Value());
    coder.encodeBool("timed", timed);
    coder.encodeValue("parameters", platform::Value(parameters));
    coder.encodeBool("automaticallyEnded", automaticallyEnded);
    coder.encodeInt64("eventLogId", eventLogId);
}

int64_t UsageEvent::startOffsetFromSessionStart(platform::Date sessionStart) const {
    return UsageProtocolData::timeIntervalFrom(sessionStart, started);
}

int64_t UsageEvent::duration() const {
    // An untimed event, or a timed one not yet ended, reports 0. A timed event that ran from 10.0
    // s to 12.5 s gives 2500.
    return timed && ended ? UsageProtocolData::timeIntervalFrom(started, ended) : 0;
}

platform::Data UsageEvent::dataRelativeToSessionStart(platform::Date sessionStart) const {
    platform::Data data;
    UsageProtocolData::appendUshort(uint16_t(std::clamp<int64_t>(eventLogId, 0, 0xFFFF)), data);
    UsageProtocolData::appendString(name, data);
    UsageProtocolData::appendUshort(uint16_t(std::min<size_t>(parameters.size(), 0xFFFF)), data);
    for (const auto& [key, value] : parameters) {
        UsageProtocolData::appendString(key, data);
        UsageProtocolData::appendString(text(value), data);
    }
    UsageProtocolData::appendLong(startOffsetFromSessionStart(sessionStart), data);
    UsageProtocolData::appendLong(duration(), data);
    return data;
}
