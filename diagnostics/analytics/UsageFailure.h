#pragma once

// What the agent can be handed or can catch when something goes wrong: an exception (a name, a
// reason and details) or an error object (a code in a domain, a description, a failure reason
// and details). The session records their texts for an error; UsageUtil::handleException prints
// them.
//
//   session->recordError("sync", "could not sync", &exception);   // "name: reason"
//   session->recordError("sync", "could not sync", &error);       // "description: failure reason"

#include "platform/foundation/Value.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <typeinfo>

struct UsageException {
    std::string name;
    std::optional<std::string> reason;
    platform::Dictionary userInfo;

    // A C++ exception as the agent reports it: its type's readable name and its what() text.
    static UsageException fromException(const std::exception& exception);
    // "name: reason"; an absent reason reads "(null)", as the platform prints a missing object.
    std::string text() const;
};

struct UsageError {
    int32_t code = 0;
    std::string domain;
    std::string localizedDescription;
    std::optional<std::string> localizedFailureReason;
    platform::Dictionary userInfo;

    // "description: failure reason"; an absent failure reason reads "(null)".
    std::string text() const;
};

// A type's readable name ("std::runtime_error").
std::string usageTypeName(const std::type_info& type);

// The text recorded when no exception or error object came with an error.
inline constexpr const char* kUsageNoFailureText = "nil";
