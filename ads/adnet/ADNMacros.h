#pragma once

// The SDK's two JSON conveniences, each on a fresh ADN_JXJSON:
//   jsonify(value)     JSON text of a dictionary or array; "" when it cannot be written
//   readJson(text)     the dictionary a text holds; nothing for anything else
// jsonForScript writes the same text safe to place inside an HTML script element: "<" and the
// two line separators that end a script line are escaped, so a value holding "</script>" stays
// a string.

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

class ADNMacros {
public:
    static std::string jsonify(const platform::Value& value);
    static std::string jsonifyFragment(const platform::Value& value);
    static std::string jsonForScript(const platform::Value& value);
    static std::optional<platform::Value> readJson(std::optional<std::string_view> text);
    // "<" as \u003c, U+2028 and U+2029 as escapes; only valid on JSON text.
    static std::string escapeForScriptElement(std::string_view json);
};
