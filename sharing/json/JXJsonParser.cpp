/*
 * Reads JSON text by recursive descent between the pointers c and m_end. Both entry points run
 * through fragmentWithString, which checks the input, resets the shared state and calls scanValue;
 * that dispatches on the first byte, and arrays and dictionaries call it again for what they hold.
 * Failure travels back as false, and callers on the way may add an error of their own, so the
 * trace grows from the cause outwards.
 */
#include "sharing/json/JXJsonParser.h"

#include "sharing/json/JXJsonCharacters.h"

#include <cstring>

using platform::Value;

platform::Expected<Value> JXJsonParser::objectWithString(std::optional<std::string_view> text) {
    // The kind is judged only after the whole text has parsed, so "12 x" fails with code 10 for
    // the garbage, not with code 4.
    auto value = fragmentWithString(text);
    if (value && !value->isDictionary() && !value->isArray())
        return fail(4, "Valid fragment, but not JSON");
    return value;
}

platform::Expected<Value> JXJsonParser::fragmentWithString(std::optional<std::string_view> text) {
    clearErrorTrace();
    if (!text || !isUtf8(*text))
        return fail(12, "Input was 'nil'");

    depth = 0;
    c = text->data();
    // The UTF-8 check has already covered the whole text, so badly formed bytes after the NUL
    // still refuse it, though they would not be parsed.
    const void* nul = std::memchr(c, 0, text->size());
    m_end = nul ? static_cast<const char*>(nul) : c + text->size();

    Value value;
    if (!scanValue(value))
        return lastError();
    if (!scanIsAtEnd())
        return fail(10, "Garbage after JSON");
    return value;
}

platform::Error JXJsonParser::fail(unsigned code, std::string description) {
    addErrorWithCode(code, std::move(description));
    return lastError();
}

void JXJsonParser::skipWhitespace() {
    while (c != m_end && json::isWhitespace(*c))
        ++c;
}

bool JXJsonParser::scanIsAtEnd() {
    skipWhitespace();
    return atEnd();
}

bool JXJsonParser::scanValue(Value& value) {
    skipWhitespace();
    if (atEnd())
        return error(11, "Unexpected end of string");
    // Containers are built in place: this function recurses once per level of nesting, so it keeps
    // no locals of its own.
    switch (*c++) {
    case '"':
        return scanStringValue(value);
    case '+':
        return error(2, "Leading + disallowed in number");
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        // scanNumber looks at the sign and the leading zero itself, so it needs the first byte
        // back.
        --c;
        return scanNumber(value);
    case '[':
        // The container goes into value first and is filled there through a reference. A failure
        // leaves it half filled, and fragmentWithString then returns the error in its place.
        value = platform::Array();
        return scanRestOfArray(value.asArray());
    case '{':
        value = platform::Dictionary();
        return scanRestOfDictionary(value.asDictionary());
    case 't':
        return scanRestOfTrue(value);
    case 'f':
        return scanRestOfFalse(value);
    case 'n':
        return scanRestOfNull(value);
    default:
        return error(3, "Unrecognised leading character");
    }
}

// Holds the string buffer that scanValue, repeated for each level of nesting, must not carry.
bool JXJsonParser::scanStringValue(Value& value) {
    std::string string;
    if (!scanRestOfString(string))
        return false;
    value = std::move(string);
    return true;
}

bool JXJsonParser::error(unsigned code, const char* description) {
    addErrorWithCode(code, description);
    return false;
}

// The caller has taken the first letter, so "tru" arrives with "ru" left and fails the size test,
// which also keeps memcmp inside the text. A mismatch moves nothing.
bool JXJsonParser::scanKeyword(std::string_view rest) {
    if (static_cast<size_t>(m_end - c) < rest.size() || std::memcmp(c, rest.data(), rest.size()) != 0)
        return false;
    c += rest.size();
    return true;
}

bool JXJsonParser::scanRestOfTrue(Value& value) {
    if (!scanKeyword("rue"))
        return error(3, "Expected 'true'");
    value = true;
    return true;
}

bool JXJsonParser::scanRestOfFalse(Value& value) {
    if (!scanKeyword("alse"))
        return error(3, "Expected 'false'");
    value = false;
    return true;
}

bool JXJsonParser::scanRestOfNull(Value& value) {
    if (!scanKeyword("ull"))
        return error(3, "Expected 'null'");
    value = platform::Null{};
    return true;
}

// A missing comma also returns true, so "[1 2]" reads as two elements. In "[1,,2]" the second
// comma is left for scanValue, which refuses it as a leading character.
bool JXJsonParser::skipSeparator(char closing, const char* trailingCommaMessage) {
    skipWhitespace();
    if (atEnd() || *c != ',')
        return true;
    ++c;
    skipWhitespace();
    if (!atEnd() && *c == closing)
        return error(9, trailingCommaMessage);
    return true;
}

bool JXJsonParser::scanRestOfArray(platform::Array& array) {
    // Failing returns skip leaveNesting and leave the depth raised; the next parse sets it back to
    // 0.
    if (!enterNesting())
        return false;
    for (;;) {
        // Catches text that stops right after the bracket or an element. In "[ " the blank gets
        // past this test, and scanValue reports the end instead.
        if (atEnd())
            return error(11, "End of input while parsing array");
        skipWhitespace();
        if (!atEnd() && *c == ']') {
            ++c;
            leaveNesting();
            return true;
        }
        // The reference to the new element stays valid because nothing is added to this array
        // until scanValue returns.
        if (!scanValue(array.emplace_back()))
            return error(3, "Expected value while parsing array");
        if (!skipSeparator(']', "Trailing comma disallowed in array"))
            return false;
    }
}

bool JXJsonParser::scanRestOfDictionary(platform::Dictionary& dictionary) {
    if (!enterNesting())
        return false;
    for (;;) {
        if (atEnd())
            return error(11, "End of input while parsing object");
        skipWhitespace();
        if (!atEnd() && *c == '}') {
            ++c;
            leaveNesting();
            return true;
        }
        platform::Dictionary::value_type* entry = scanKeyAndColon(dictionary);
        if (!entry)
            return false;
        if (!scanValue(entry->second)) {
            addValueError(entry->first);
            return false;
        }
        if (!skipSeparator('}', "Trailing comma disallowed in object"))
            return false;
    }
}

// Keeps the key buffer out of the recursive scanRestOfDictionary. The returned pointer is used
// before anything else enters this dictionary, as nested objects fill dictionaries of their own.
platform::Dictionary::value_type* JXJsonParser::scanKeyAndColon(platform::Dictionary& dictionary) {
    std::string key;
    // The comma expression steps over the quote only once it is known to be there. A broken key
    // string has already added its own errors, so this one becomes the outer explanation.
    if (atEnd() || *c != '"' || (++c, !scanRestOfString(key))) {
        error(3, "Object key string expected");
        return nullptr;
    }
    skipWhitespace();
    if (atEnd() || *c != ':') {
        error(3, "Expected ':' separating key and value");
        return nullptr;
    }
    ++c;
    // A later duplicate key replaces the earlier value.
    auto [entry, inserted] = dictionary.try_emplace(std::move(key));
    // In {"a":1,"a":2} try_emplace finds the first entry and leaves its 1 in place, so it is
    // emptied before 2 is scanned into it.
    if (!inserted)
        entry->second = Value();
    return &*entry;
}

// Out of line, so that the temporary strings of the message take no stack in the recursive caller.
void JXJsonParser::addValueError(const std::string& key) {
    addErrorWithCode(3, "Object value expected for key: " + key);
}

bool JXJsonParser::scanNumber(Value& value) {
    // Short numbers are taken while scanning; the rest go through the decimal type's own reading
    // of the scanned text. Both give the same number.
    const char* start = c;
    bool negative = *c == '-';
    if (negative)
        ++c;
    uint64_t mantissa = 0;
    int digits = 0;
    // Adds digits to the mantissa for both the whole part and the fraction. Past 19 digits the
    // unsigned mantissa may wrap, which does no harm because the text is then read instead.
    auto takeDigits = [&] {
        const char* first = c;
        for (; !atEnd() && json::isDigit(*c); ++c)
            mantissa = mantissa * 10 + static_cast<uint64_t>(*c - '0');
        digits += static_cast<int>(c - first);
        return static_cast<int>(c - first);
    };
    // A leading zero stands alone and is not counted as a digit: 0.05 gives mantissa 5, two digits
    // and exponent -2.
    if (!atEnd() && *c == '0') {
        ++c;
        if (!atEnd() && json::isDigit(*c))
            return error(2, "Leading 0 disallowed in number");
    } else if (takeDigits() == 0) {
        return error(2, "No digits after initial minus");
    }
    int exponent = 0;
    if (!atEnd() && *c == '.') {
        ++c;
        int fraction = takeDigits();
        if (fraction == 0)
            return error(2, "No digits after decimal point");
        // Each fraction digit moved the mantissa up by ten. For 12.5e3 the mantissa is 125 and the
        // exponent -1, then -1 + 3 = 2, which makes 12500.
        exponent = -fraction;
    }
    bool shortExponent = true;
    if (!atEnd() && (*c == 'e' || *c == 'E')) {
        ++c;
        bool exponentNegative = !atEnd() && *c == '-';
        if (!atEnd() && (*c == '+' || *c == '-'))
            ++c;
        const char* first = c;
        int written = 0;
        for (; !atEnd() && json::isDigit(*c); ++c) {
            // Only four digits are added up, so written stays at 9999 or less however long the
            // exponent is. A longer one, even 1e00005, goes through fromString.
            if (c - first < 4)
                written = written * 10 + (*c - '0');
        }
        if (c == first)
            return error(2, "No digits after exponent");
        shortExponent = c - first <= 4;
        exponent += exponentNegative ? -written : written;
    }
    // Up to 19 digits cannot overflow the 64-bit mantissa.
    auto number =
        digits <= 19 && shortExponent
            ? platform::Decimal::fromParts(negative, mantissa, exponent)
            : platform::Decimal::fromString(std::string_view(start, static_cast<size_t>(c - start)));
    if (!number)
        return error(2, "Failed creating decimal instance");
    value = *number;
    return true;
}
