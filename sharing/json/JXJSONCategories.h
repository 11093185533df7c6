#pragma once

// One-call JSON for strings and values. Each call makes a parser or writer of its own, so calls
// from different threads share nothing; a failure is written to the log with its error trace.
//
//   platform::Value reply = JSONValue(body);   // null when body is no JSON object or array
//   if (reply.isDictionary()) ...

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <string>
#include <string_view>

// The top-level object or array of text; null (and a log line) for anything else.
platform::Value JSONValue(std::string_view text);
// The top-level value of text, of any kind.
platform::Expected<platform::Value> JSONFragmentValue(std::string_view text);
// value as JSON text; value must be a dictionary or an array.
platform::Expected<std::string> JSONRepresentation(const platform::Value& value);
// value as JSON text, of any kind.
platform::Expected<std::string> JSONFragment(const platform::Value& value);
