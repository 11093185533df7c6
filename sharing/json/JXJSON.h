#pragma once

// One parser and one writer behind a single object, for both directions:
//
//   JXJSON json;
//   auto reply = json.objectWithString(body);          // a dictionary or an array
//   auto text = json.stringWithObject(dictionary);
//
// A failure returns the failing part's outermost error, and the facade's own errorTrace() becomes
// a copy of that part's trace. Used by one thread at a time.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"
#include "sharing/json/JXJsonBase.h"
#include "sharing/json/JXJsonParser.h"
#include "sharing/json/JXJsonWriter.h"

#include <optional>
#include <string>
#include <string_view>

class JXJSON : public JXJsonBase {
public:
    platform::Expected<platform::Value> objectWithString(std::optional<std::string_view> text);
    platform::Expected<platform::Value> objectWithString(std::optional<std::string_view> text,
                                                         bool allowScalar);
    platform::Expected<platform::Value> fragmentWithString(std::optional<std::string_view> text);

    platform::Expected<std::string> stringWithObject(const platform::Value& value);
    platform::Expected<std::string> stringWithObject(const platform::Value& value, bool allowScalar);
    platform::Expected<std::string> stringWithFragment(const platform::Value& value);

    // The parser's limit; setting it sets the limit of both parts.
    unsigned maxDepth() const { return jsonParser.maxDepth(); }
    void setMaxDepth(unsigned maxDepth);

    bool humanReadable() const { return jsonWriter.humanReadable; }
    void setHumanReadable(bool humanReadable) { jsonWriter.humanReadable = humanReadable; }
    bool sortKeys() const { return jsonWriter.sortKeys; }
    void setSortKeys(bool sortKeys) { jsonWriter.sortKeys = sortKeys; }

private:
    template <typename T>
    platform::Expected<T> takeResult(platform::Expected<T> result, const JXJsonBase& part);

    JXJsonParser jsonParser;
    JXJsonWriter jsonWriter;
};
