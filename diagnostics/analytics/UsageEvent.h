#pragma once

// One logged usage event: a name, parameters, when it started and (for a timed event) ended, and
// its running number. Its report form:
//   u16 number, string name, u16 parameter count, per parameter string key + string value,
//   i64 start offset from the session start (ms), i64 duration (ms).
// Offsets and durations are computed in 64 bits; a number beyond 65535 is written as 65535
// rather than wrapping round to a small one.

#include "platform/foundation/Coding.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform {
class KeyedUnarchiver;
}

class UsageEvent : public platform::Coding {
public:
    explicit UsageEvent(std::string name, bool timed = false, platform::Dictionary parameters = {});
    explicit UsageEvent(platform::KeyedUnarchiver& coder);
    std::string className() const override { return "UsageEvent"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;

    bool isUnterminated() const { return timed && !ended; }
    int64_t startOffsetFromSessionStart(platform::Date sessionStart) const;
    int64_t duration() const;
    platform::Data dataRelativeToSessionStart(platform::Date sessionStart) const;

    std::string name;
    platform::Date started;
    std::optional<platform::Date> ended;
    bool timed = false;
    bool automaticallyEnded = false;
    platform::Dictionary parameters;
    int64_t eventLogId = 0;
};
