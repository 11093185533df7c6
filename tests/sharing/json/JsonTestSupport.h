#pragma once

#include "platform/foundation/Decimal.h"
#include "platform/foundation/Value.h"
#include "sharing/json/JXJsonBase.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jsontest {

using Trace = std::vector<std::pair<int, std::string>>;

inline Trace traceOf(const JXJsonBase& part) {
    Trace trace;
    for (const auto& error : part.errorTrace())
        trace.emplace_back(error.code, error.message);
    return trace;
}

// An error as the parser and the writer make it: of their domain, with its message and, when it
// explains another error, that error's message in its user information.
inline platform::Error jsonError(int code, const std::string& message,
                                 const std::optional<std::string>& underlying = std::nullopt) {
    platform::Error error{code, message, "JXJSONErrorDomain"};
    error.userInfo["NSLocalizedDescription"] = message;
    if (underlying)
        error.userInfo["NSUnderlyingError"] = *underlying;
    return error;
}

inline platform::Value dec(std::string_view text) {
    auto number = platform::Decimal::fromString(text);
    EXPECT_TRUE(number) << text;
    return number ? platform::Value(*number) : platform::Value();
}

// Text of depth nested arrays around a 1.
inline std::string nestedArrays(size_t depth) {
    return std::string(depth, '[') + "1" + std::string(depth, ']');
}

inline platform::Value nestedArrayValue(size_t depth) {
    // Each level takes the one below by moving it: a braced list would copy the whole depth below
    // at every level.
    platform::Value value = 1;
    for (size_t i = 0; i < depth; ++i) {
        platform::Array level;
        level.push_back(std::move(value));
        value = std::move(level);
    }
    return value;
}

} // namespace jsontest
