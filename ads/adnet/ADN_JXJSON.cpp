/*
 * Turns JSON text into platform values and back. Reading is a recursive descent over m_text with
 * the cursor m_pos: scanValue() picks a scanner by the first character, and containers call it
 * again for what they hold. Writing recurses the same way from appendValue(), adding to one
 * string. Each step returns false on failure after fail() has recorded the error in m_trace, and
 * the public calls return the last entry. m_depth serves the nesting limit when reading and the
 * indentation when writing, so both entry points reset it, and one object cannot do two jobs at
 * once.
 */
#include "ads/adnet/ADN_JXJSON.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Unicode.h"

#include <charconv>
#include <cmath>

using platform::Error;
using platform::Expected;
using platform::Value;

namespace {

// The six characters that isspace() takes in the C locale, compared directly so that neither the
// locale nor the sign of char matters.
bool isJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Takes either letter case; -1 marks a character that is no hex digit, which scanHexQuad() turns
// into an error.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// Records an error and returns false, so a caller can fail in one statement. Without `wraps` the
// trace starts anew; with it the error goes on top of the one that caused it. For "[tru]" the
// trace holds "Expected 'true'" and then "Expected value while parsing array"; the caller gets the
// second, with the first as its underlying error.
bool ADN_JXJSON::fail(int code, std::string message, bool wraps) {
    if (!wraps)
        m_trace.clear();
    Error error{code, message};
    error.domain = kErrorDomain;
    error.userInfo[kLocalizedDescriptionKey] = std::move(message);
    // The error it wraps, told by its own message (the whole of it stays in the trace).
    if (!m_trace.empty())
        error.userInfo[kUnderlyingErrorKey] = m_trace.back().message;
    m_trace.push_back(std::move(error));
    return false;
}

Expected<Value> ADN_JXJSON::objectWithString(std::optional<std::string_view> text) {
    return objectWithString(text, false);
}

Expected<Value> ADN_JXJSON::fragmentWithString(std::optional<std::string_view> text) {
    return objectWithString(text, true);
}

// Absent text is error 12, while empty text gets as far as scanValue() and is error 11.
Expected<Value> ADN_JXJSON::objectWithString(std::optional<std::string_view> text, bool allowScalar) {
    m_trace.clear();
    if (!text) {
        fail(12, "Input was 'nil'");
        return m_trace.back();
    }
    m_depth = 0;
    // A view of the caller's characters, not a copy, so they must stay in place until the scan is
    // over.
    m_text = *text;
    m_pos = 0;
    Value value;
    bool ok = scanValue(value);
    // A complete value may be followed by white space only: "1 2" stops here with error 10.
    if (ok) {
        skipWhitespace();
        if (!scanIsAtEnd())
            ok = fail(10, "Garbage after JSON");
    }
    // Tested after the scan, so broken text reports its own fault first; a sound "42" gives error
    // 4 here unless scalars are allowed.
    if (ok && !allowScalar && !value.isDictionary() && !value.isArray())
        ok = fail(4, "Valid fragment, but not JSON");
    // This object may outlive the caller's text, so the view is dropped on success and failure
    // alike.
    m_text = {};
    // The trace cannot be empty here, because every failing path has gone through fail().
    if (!ok)
        return m_trace.back();
    return value;
}

void ADN_JXJSON::skipWhitespace() {
    while (!scanIsAtEnd() && isJsonSpace(m_text[m_pos]))
        ++m_pos;
}

// Consumes the first character before choosing, which is why the scanners for strings, containers
// and literals start just past it.
bool ADN_JXJSON::scanValue(Value& out) {
    skipWhitespace();
    if (scanIsAtEnd())
        return fail(11, "Unexpected end of string");
    char c = m_text[m_pos++];
    switch (c) {
    case '"': {
        std::string text;
        if (!scanRestOfString(text))
            return false;
        out = Value(std::move(text));
        return true;
    }
    case '{':
        return scanRestOfDictionary(out);
    case '[':
        return scanRestOfArray(out);
    case 't':
        return scanLiteral("rue", true, "Expected 'true'", out);
    case 'f':
        return scanLiteral("alse", false, "Expected 'false'", out);
    case 'n':
        return scanLiteral("ull", platform::Null{}, "Expected 'null'", out);
    case '+':
        return fail(2, "Leading + disallowed in number");
    default:
        if (c == '-' || isDigit(c)) {
            // A number's first character is part of its text, so the cursor steps back onto it.
            --m_pos;
            return scanNumber(out);
        }
        return fail(3, "Unrecognised leading character");
    }
}

// Near the end substr() gives a shorter piece, so "tr" simply fails to match. What follows the
// word is left to the caller: "nullx" reads as null, and the "x" is then garbage at the top level.
bool ADN_JXJSON::scanLiteral(std::string_view rest, Value value, const char* message, Value& out) {
    if (m_text.substr(m_pos, rest.size()) != rest)
        return fail(3, message);
    m_pos += rest.size();
    out = std::move(value);
    return true;
}

// Starts after the opening quote and takes the closing one. Plain stretches are copied whole, and
// each stretch ends at a quote, a backslash, a control character or the end of the text.
bool ADN_JXJSON::scanRestOfString(std::string& out) {
    out.reserve(16);
    while (true) {
        size_t start = m_pos;
        while (!scanIsAtEnd()) {
            // Unsigned, because bytes of multi-byte characters could be negative as char and would
            // then pass for control characters.
            auto byte = static_cast<unsigned char>(m_text[m_pos]);
            if (byte == '"' || byte == '\\' || byte < 32)
                break;
            ++m_pos;
        }
        std::string_view run = m_text.substr(start, m_pos - start);
        // A stretch can be checked alone: the bytes that end it are all ASCII, so they never split
        // a valid multi-byte character.
        if (!platform::isValidUtf8(run))
            return fail(5, "Invalid UTF-8 in string");
        out.append(run);
        if (scanIsAtEnd())
            return fail(11, "Unexpected EOF while parsing string");
        auto byte = static_cast<unsigned char>(m_text[m_pos]);
        if (byte == '"') {
            ++m_pos;
            return true;
        }
        if (byte < 32)
            return fail(5, platform::format("Unescaped control character '0x%x'", unsigned(byte)));
        ++m_pos; // the backslash
        // The end of the text reads as the NUL after it would: no escape, as for an embedded NUL.
        char escape = scanIsAtEnd() ? '\0' : m_text[m_pos++];
        switch (escape) {
        case '"':
        case '\\':
        case '/':
            out.push_back(escape);
            break;
        case 'b':
            out.push_back('\b');
            break;
        case 'f':
            out.push_back('\f');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'u':
            if (!scanUnicodeChar(out))
                return fail(6, "Broken unicode character", true);
            break;
        default:
            return fail(8, platform::format("Illegal escape sequence '0x%x'",
                                            unsigned(static_cast<unsigned char>(escape))));
        }
    }
}

// Reads exactly four digits, most significant first: "00e9" runs through 0, 0, 14 and 14 * 16 + 9
// = 233.
bool ADN_JXJSON::scanHexQuad(unsigned& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
        int digit = scanIsAtEnd() ? -1 : hexValue(m_text[m_pos]);
        if (digit < 0)
            return fail(6, "Missing hex digit in quad");
        out = out * 16 + unsigned(digit);
        ++m_pos;
    }
    return true;
}

bool ADN_JXJSON::scanUnicodeChar(std::string& out) {
    unsigned high = 0;
    if (!scanHexQuad(high))
        return fail(6, "Missing hex quad");
    // A low surrogate cannot come first.
    if (high >= 0xDC00 && high <= 0xDFFF)
        return fail(6, "Invalid high character in surrogate pair");
    // Outside the surrogate range the quad is the whole character.
    if (high < 0xD800 || high > 0xDBFF) {
        platform::appendUtf8(out, char32_t(high));
        return true;
    }
    if (m_text.substr(m_pos, 2) != "\\u") {
        fail(6, "Missing low character in surrogate pair");
        return false;
    }
    m_pos += 2;
    unsigned low = 0;
    if (!scanHexQuad(low))
        return fail(6, "Missing low character in surrogate pair", true);
    if (low < 0xDC00 || low > 0xDFFF)
        return fail(6, "Invalid low surrogate char");
    platform::appendUtf8(out, char32_t(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00)));
    return true;
}

// Starts after the opening brace. A limit of 0 means none, and depth is then not counted. With a
// limit of 2, "[[1]]" passes and a third opening bracket fails with error 7. Closing takes the
// level back, so containers side by side do not add up.
bool ADN_JXJSON::scanRestOfDictionary(Value& out) {
    if (m_maxDepth != 0 && ++m_depth > m_maxDepth)
        return fail(7, "Nested too deep");
    platform::Dictionary dictionary;
    while (true) {
        if (scanIsAtEnd())
            return fail(11, "End of input while parsing object");
        skipWhitespace();
        if (!scanIsAtEnd() && m_text[m_pos] == '}') {
            ++m_pos;
            if (m_maxDepth != 0)
                --m_depth;
            out = Value(std::move(dictionary));
            return true;
        }
        std::string key;
        if (scanIsAtEnd() || m_text[m_pos] != '"')
            return fail(3, "Object key string expected");
        ++m_pos;
        if (!scanRestOfString(key))
            return fail(3, "Object key string expected", true);
        skipWhitespace();
        if (scanIsAtEnd() || m_text[m_pos] != ':')
            return fail(3, "Expected ':' separating key and value");
        ++m_pos;
        Value value;
        if (!scanValue(value))
            return fail(3, platform::format("Object value expected for key: %@", key), true);
        // A repeated key replaces the earlier value: the last one wins.
        dictionary[key] = std::move(value);
        skipWhitespace();
        if (!scanIsAtEnd() && m_text[m_pos] == ',') {
            ++m_pos;
            // Looks past the comma because the top of the loop would otherwise take the brace as a
            // normal end.
            skipWhitespace();
            if (!scanIsAtEnd() && m_text[m_pos] == '}')
                return fail(9, "Trailing comma disallowed in object");
        }
    }
}

// Shares the depth count with scanRestOfDictionary(), so arrays and objects nested in each other
// use up the same limit.
bool ADN_JXJSON::scanRestOfArray(Value& out) {
    if (m_maxDepth != 0 && ++m_depth > m_maxDepth)
        return fail(7, "Nested too deep");
    platform::Array array;
    array.reserve(8);
    while (true) {
        if (scanIsAtEnd())
            return fail(11, "End of input while parsing array");
        skipWhitespace();
        if (!scanIsAtEnd() && m_text[m_pos] == ']') {
            ++m_pos;
            if (m_maxDepth != 0)
                --m_depth;
            out = Value(std::move(array));
            return true;
        }
        Value value;
        if (!scanValue(value))
            return fail(3, "Expected value while parsing array", true);
        array.push_back(std::move(value));
        skipWhitespace();
        if (!scanIsAtEnd() && m_text[m_pos] == ',') {
            ++m_pos;
            // Same look ahead as for objects: "[1,]" is error 9, while "[]" ends at the top of the
            // loop.
            skipWhitespace();
            if (!scanIsAtEnd() && m_text[m_pos] == ']')
                return fail(9, "Trailing comma disallowed in array");
        }
    }
}

// Only walks over the number, checking its form, and then converts the whole stretch at once.
bool ADN_JXJSON::scanNumber(Value& out) {
    size_t start = m_pos;
    auto digitHere = [this] { return !scanIsAtEnd() && isDigit(m_text[m_pos]); };
    // Needs no end check: scanValue() has just put the cursor back on a minus or a digit.
    bool minus = m_text[m_pos] == '-';
    if (minus)
        ++m_pos;
    // A leading zero must stand alone before any point or exponent: "0" and "-0.5" pass, "012" is
    // error 2.
    if (!scanIsAtEnd() && m_text[m_pos] == '0') {
        ++m_pos;
        if (digitHere())
            return fail(2, "Leading 0 disallowed in number");
    } else if (digitHere()) {
        while (digitHere())
            ++m_pos;
    } else if (minus) {
        return fail(2, "No digits after initial minus");
    }
    if (!scanIsAtEnd() && m_text[m_pos] == '.') {
        ++m_pos;
        if (!digitHere())
            return fail(2, "No digits after decimal point");
        while (digitHere())
            ++m_pos;
    }
    // The sign is optional but a digit is not: "1e+5" passes, "1e+" fails.
    if (!scanIsAtEnd() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
        ++m_pos;
        if (!scanIsAtEnd() && (m_text[m_pos] == '+' || m_text[m_pos] == '-'))
            ++m_pos;
        if (!digitHere())
            return fail(2, "No digits after exponent");
        while (digitHere())
            ++m_pos;
    }
    // Whole numbers take this way too, without a detour through double that could round their
    // digits. The conversion can still refuse text whose form was accepted.
    auto number = platform::Decimal::fromString(m_text.substr(start, m_pos - start));
    if (!number)
        return fail(2, "Failed creating decimal instance");
    out = Value(*number);
    return true;
}

// Writing.

Expected<std::string> ADN_JXJSON::stringWithObject(const Value& value) {
    return stringWithObject(value, false);
}

Expected<std::string> ADN_JXJSON::stringWithFragment(const Value& value) {
    return stringWithObject(value, true);
}

// The type is checked before anything is written. On failure the partly built text is discarded
// and only the error is returned.
Expected<std::string> ADN_JXJSON::stringWithObject(const Value& value, bool allowScalar) {
    m_trace.clear();
    // A write that failed inside a container returns without lowering the depth, so the count must
    // start afresh.
    m_depth = 0;
    if (!allowScalar && !value.isDictionary() && !value.isArray()) {
        fail(4, "Not valid type for JSON");
        return m_trace.back();
    }
    std::string out;
    out.reserve(128);
    if (!appendValue(value, out))
        return m_trace.back();
    return out;
}

// Two spaces a level: at depth 2 the new line starts with four.
void ADN_JXJSON::indent(std::string& out) const {
    out.push_back('\n');
    out.append(size_t(m_depth) * 2, ' ');
}

bool ADN_JXJSON::appendDictionary(const platform::Dictionary& dictionary, std::string& out) {
    out.push_back('{');
    // Raised before the members and lowered before the closing brace, so members sit one level in
    // and the brace lines up with the line that opened it.
    ++m_depth;
    bool first = true;
    // The dictionary keeps its keys in sorted order, so the order is the same with or without
    // sortKeys.
    for (const auto& [key, value] : dictionary) {
        if (!first)
            out.push_back(',');
        first = false;
        if (m_humanReadable)
            indent(out);
        // Keys are strings by the dictionary's type: "JSON object key must be string" cannot arise.
        appendString(key, out);
        out.append(m_humanReadable ? " : " : ":");
        // The wrapping error names the key, so a failure deep inside can be followed outward key
        // by key.
        if (!appendValue(value, out))
            return fail(1, platform::format("Unsupported value for key %@ in object", key), true);
    }
    --m_depth;
    // An empty dictionary stays on one line as "{}".
    if (m_humanReadable && !dictionary.empty())
        indent(out);
    out.push_back('}');
    return true;
}

bool ADN_JXJSON::appendArray(const platform::Array& array, std::string& out) {
    out.push_back('[');
    ++m_depth;
    bool first = true;
    for (const Value& element : array) {
        if (!first)
            out.push_back(',');
        first = false;
        if (m_humanReadable)
            indent(out);
        // Adds no error of its own: the element's error goes up unchanged, without its index.
        if (!appendValue(element, out))
            return false;
    }
    --m_depth;
    if (m_humanReadable && !array.empty())
        indent(out);
    out.push_back(']');
    return true;
}

// Escapes only what JSON requires: quotes, backslashes and control characters. Bytes from 128 up
// pass through unchanged, so UTF-8 text stays as it is, and a slash is not escaped.
void ADN_JXJSON::appendString(std::string_view text, std::string& out) {
    out.push_back('"');
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '\\':
            out.append("\\\\");
            break;
        case '"':
            out.append("\\\"");
            break;
        case 8:
            out.append("\\b");
            break;
        case 9:
            out.append("\\t");
            break;
        case 10:
            out.append("\\n");
            break;
        case 12:
            out.append("\\f");
            break;
        case 13:
            out.append("\\r");
            break;
        default:
            if (byte < 32)
                out.append(platform::format("\\u%04x", unsigned(byte)));
            else
                out.push_back(c);
        }
    }
    out.push_back('"');
}

bool ADN_JXJSON::appendValue(const Value& value, std::string& out) {
    switch (value.type()) {
    case Value::Type::Dictionary:
        return appendDictionary(value.asDictionary(), out);
    case Value::Type::Array:
        return appendArray(value.asArray(), out);
    case Value::Type::String:
        appendString(value.asString(), out);
        return true;
    case Value::Type::Boolean:
        out.append(value.asBoolean() ? "true" : "false");
        return true;
    case Value::Type::Integer:
        out.append(std::to_string(value.asInteger()));
        return true;
    case Value::Type::Real: {
        double real = value.asReal();
        // JSON has no notation for NaN or infinity, and to_chars would write them as bare words.
        if (!std::isfinite(real))
            return fail(1, platform::format("JSON serialisation not supported for %@", value.description()));
        char buffer[64];
        // Gives the shortest digits that read back as the same double, whatever the locale, so 0.1
        // stays "0.1". It writes no terminating NUL, hence the end pointer in the append; 64 bytes
        // are ample for any double in this form.
        auto result = std::to_chars(buffer, buffer + sizeof buffer, real);
        out.append(buffer, result.ptr);
        return true;
    }
    case Value::Type::Decimal:
        value.asDecimal().appendTo(out);
        return true;
    case Value::Type::Null:
        out.append("null");
        return true;
    default:
        // A type with no JSON counterpart does not fail the write: its description goes out as a
        // string, so reading it back gives text and not the original type.
        appendString(value.description(), out);
        return true;
    }
}
