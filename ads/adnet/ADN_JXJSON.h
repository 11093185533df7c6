#pragma once

// The ad SDK's own JSON reader and writer, kept apart from the application's JSON component so
// that the SDK carries its own error codes and its own rules:
//
//   ADN_JXJSON json;
//   auto reply = json.objectWithString(body);   // a dictionary or an array, else an Error
//   auto text = json.stringWithObject(value);   // only a dictionary or an array
//
// Objects read into dictionaries, arrays into arrays, numbers into exact decimals, true and false
// into booleans and null into Null. A failure returns the outermost error; errorTrace() lists
// every error of the failed call from the innermost (what went wrong) to the outermost (where),
// because a failure deep inside a value is reported by each enclosing object or array in turn.
//
// Differences from a plain C reader, on purpose: the input is a byte range, so a NUL byte is not
// the end of the text (inside a string it is an unescaped control character), and a string holding
// bytes that are not UTF-8 fails instead of losing them. The writer refuses NaN and infinities,
// which have no JSON form. One instance serves one call at a time.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ADN_JXJSON {
public:
    static constexpr std::string_view kErrorDomain = "com.adnet.sdk.JSON";
    // The user information of an error: its message, and the message of the error it wraps.
    static constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
    static constexpr const char* kUnderlyingErrorKey = "NSUnderlyingError";

    platform::Expected<platform::Value> objectWithString(std::optional<std::string_view> text);
    platform::Expected<platform::Value> fragmentWithString(std::optional<std::string_view> text);
    platform::Expected<platform::Value> objectWithString(std::optional<std::string_view> text,
                                                         bool allowScalar);

    platform::Expected<std::string> stringWithObject(const platform::Value& value);
    platform::Expected<std::string> stringWithFragment(const platform::Value& value);
    platform::Expected<std::string> stringWithObject(const platform::Value& value, bool allowScalar);

    unsigned maxDepth() const { return m_maxDepth; }
    void setMaxDepth(unsigned maxDepth) { m_maxDepth = maxDepth; }
    bool sortKeys() const { return m_sortKeys; }
    void setSortKeys(bool sortKeys) { m_sortKeys = sortKeys; }
    bool humanReadable() const { return m_humanReadable; }
    void setHumanReadable(bool humanReadable) { m_humanReadable = humanReadable; }

    // The errors of the last failed call, innermost first; empty after a success.
    const std::vector<platform::Error>& errorTrace() const { return m_trace; }

private:
    bool scanValue(platform::Value& out);
    bool scanRestOfString(std::string& out);
    bool scanRestOfDictionary(platform::Value& out);
    bool scanRestOfArray(platform::Value& out);
    bool scanNumber(platform::Value& out);
    bool scanHexQuad(unsigned& out);
    bool scanUnicodeChar(std::string& out);
    bool scanLiteral(std::string_view rest, platform::Value value, const char* message, platform::Value& out);
    void skipWhitespace();
    bool scanIsAtEnd() const { return m_pos >= m_text.size(); }

    bool appendValue(const platform::Value& value, std::string& out);
    bool appendDictionary(const platform::Dictionary& dictionary, std::string& out);
    bool appendArray(const platform::Array& array, std::string& out);
    void appendString(std::string_view text, std::string& out);
    void indent(std::string& out) const;

    // Records a failure; `wraps` keeps the errors recorded so far as its underlying errors.
    bool fail(int code, std::string message, bool wraps = false);

    unsigned m_maxDepth = 512;
    bool m_sortKeys = false;
    bool m_humanReadable = false;
    unsigned m_depth = 0;
    std::string_view m_text;
    size_t m_pos = 0;
    std::vector<platform::Error> m_trace;
};
