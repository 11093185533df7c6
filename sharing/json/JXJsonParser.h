#pragma once

// Turns JSON text into values: objects into dictionaries, arrays, strings, numbers into exact
// decimals, true and false into booleans (apart from numbers), null into null.
//
//   JXJsonParser parser;
//   auto value = parser.objectWithString(text);
//   if (!value)
//       platform::log(parser.errorTraceDescription());
//
// A failed parse returns the outermost error and leaves the whole chain in errorTrace(). The text
// must be UTF-8 (a text that is not counts as no text at all, as the platform's string conversion
// gives none) and ends at its first NUL byte. Beyond the grammar, the parser accepts one leniency:
// array elements and object entries may follow each other without a comma. A parser is used by one
// thread at a time; each parse starts afresh, keeping only maxDepth.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"
#include "sharing/json/JXJsonBase.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class JXJsonParser : public JXJsonBase {
public:
    // A complete JSON text whose top value is an object or an array; nullopt stands for no text.
    platform::Expected<platform::Value> objectWithString(std::optional<std::string_view> text);
    // A text whose top value may be of any kind.
    platform::Expected<platform::Value> fragmentWithString(std::optional<std::string_view> text);

private:
    bool scanValue(platform::Value& value);
    bool scanStringValue(platform::Value& value);
    bool scanRestOfTrue(platform::Value& value);
    bool scanRestOfFalse(platform::Value& value);
    bool scanRestOfNull(platform::Value& value);
    bool scanRestOfArray(platform::Array& array);
    bool scanRestOfDictionary(platform::Dictionary& dictionary);
    // The key and its colon; the entry that takes the value, or nullptr on failure.
    platform::Dictionary::value_type* scanKeyAndColon(platform::Dictionary& dictionary);
    [[gnu::noinline]] void addValueError(const std::string& key);
    bool scanRestOfString(std::string& string);
    bool scanUnicodeChar(std::string& string);
    bool scanHexQuad(uint32_t& unit);
    bool scanNumber(platform::Value& value);
    bool scanIsAtEnd();
    bool scanKeyword(std::string_view rest);
    // After an element: a comma (with no closing bracket right after it), or nothing.
    bool skipSeparator(char closing, const char* trailingCommaMessage);
    void skipWhitespace();
    bool atEnd() const { return c == m_end; }
    platform::Error fail(unsigned code, std::string description);
    // Adds the error and returns false; kept out of line so the recursive steps stay small.
    [[gnu::noinline]] bool error(unsigned code, const char* description);
    static bool isUtf8(std::string_view text);

    const char* c = nullptr; // read position
    const char* m_end = nullptr;
};
