#pragma once

#include "platform/foundation/Decimal.h"
#include "platform/foundation/Value.h"
#include "sharing/json/JXJsonBase.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
// An error as a failed check shows it: its domain, code and message, then those it explains.
inline void PrintTo(const Error& error, std::ostream* out) {
    *out << error.domain << " " << error.code << " \"" << error.message << "\"";
    for (const auto& [key, value] : error.userInfo)
        *out << " " << key << "=\"" << value << "\"";
    for (auto inner = error.underlyingError; inner; inner = inner->underlyingError)
        *out << " <- " << inner->code << " \"" << inner->message << "\"";
}
} // namespace platform

namespace jsontest {

using Trace = std::vector<std::pair<int, std::string>>;

inline Trace traceOf(const JXJsonBase& part) {
    Trace trace;
    for (const auto& error : part.errorTrace())
        trace.emplace_back(error.code, error.message);
    return trace;
}

// An error as the parser and the writer make it: of their domain, with its message in its user
// information and, when it explains another error, that error as its underlying error.
inline platform::Error jsonError(int code, const std::string& message,
                                 const std::optional<platform::Error>& underlying = std::nullopt) {
    platform::Error error{code, message, "JXJSONErrorDomain"};
    error.userInfo["NSLocalizedDescription"] = message;
    if (underlying)
        error.underlyingError = std::make_shared<const platform::Error>(*underlying);
    return error;
}

// The errors that an error leads to through its underlying errors, from the innermost to itself:
// what the trace of the operation that returned it holds.
inline std::vector<platform::Error> chainOf(const platform::Error& last) {
    std::vector<platform::Error> chain{last};
    for (auto inner = last.underlyingError; inner; inner = inner->underlyingError)
        chain.insert(chain.begin(), *inner);
    return chain;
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
