/*
 * Turns a value into JSON text by appending to a single string passed down by reference.
 * stringWithFragment starts each write afresh, appendValue picks the form by type, and arrays and
 * dictionaries return to it through appendContainer for what they hold. A false return unwinds the
 * whole write and the partial text is dropped, while each dictionary on the way adds an error
 * naming the key.
 */
#include "sharing/json/JXJsonWriter.h"

#include "sharing/json/JXJsonCharacters.h"

#include <charconv>
#include <cmath>
#include <cstdio>

using platform::Value;

platform::Expected<std::string> JXJsonWriter::stringWithObject(const Value& value) {
    if (value.isDictionary() || value.isArray())
        return stringWithFragment(value);
    // The branch above leaves this to stringWithFragment; here nothing else would drop the errors
    // of an earlier call.
    clearErrorTrace();
    addErrorWithCode(4, "Not valid type for JSON");
    return lastError();
}

platform::Expected<std::string> JXJsonWriter::stringWithFragment(const Value& value) {
    clearErrorTrace();
    // A write that failed inside a container returned without leaveNesting, so depth may still be
    // raised.
    depth = 0;
    std::string out;
    out.reserve(128);
    if (!appendValue(value, out))
        return lastError();
    return out;
}

bool JXJsonWriter::appendValue(const Value& value, std::string& out) {
    switch (value.type()) {
    case Value::Type::Dictionary:
        return appendDictionary(value.asDictionary(), out);
    case Value::Type::Array:
        return appendArray(value.asArray(), out);
    case Value::Type::String:
        appendString(value.asString(), out);
        return true;
    case Value::Type::Boolean:
        out += value.asBoolean() ? "true" : "false";
        return true;
    case Value::Type::Integer:
    case Value::Type::Real:
    case Value::Type::Decimal:
        return appendNumber(value, out);
    case Value::Type::Null:
        out += "null";
        return true;
    case Value::Type::Date:
    case Value::Type::Data:
    case Value::Type::Uid:
        break;
    }
    addErrorWithCode(1, "JSON serialisation not supported for " + std::string(Value::typeName(value.type())));
    return false;
}

bool JXJsonWriter::appendNumber(const Value& number, std::string& out) {
    if (number.isDecimal()) {
        number.asDecimal().appendTo(out);
        return true;
    }
    // Must have room for the longest text, since written.ptr is used as the end of it: a 64-bit
    // integer takes up to 20 characters, a double up to 24, as in -1.7976931348623157e+308.
    char buffer[32];
    std::to_chars_result written;
    if (number.isInteger()) {
        written = std::to_chars(buffer, buffer + sizeof buffer, number.asInteger());
    } else {
        // "nan" or "inf" would make the whole text unreadable as JSON.
        if (!std::isfinite(number.asReal())) {
            addErrorWithCode(1, "JSON serialisation not supported for " +
                                    std::string(Value::typeName(number.type())));
            return false;
        }
        // Without a precision, to_chars gives the shortest text that reads back as the same
        // number, so 1.0 comes out as 1.
        written = std::to_chars(buffer, buffer + sizeof buffer, number.asReal());
    }
    out.append(buffer, written.ptr);
    return true;
}

void JXJsonWriter::appendIndent(std::string& out) const {
    out += '\n';
    out.append(size_t(depth) * 2, ' ');
}

// Writes the brackets, commas and line breaks for arrays and dictionaries alike, leaving each
// element to appendElement. With humanReadable set, an array of 1 and 2 puts each element on its
// own line behind two blanks; an empty one stays [].
template <typename Elements, typename AppendElement>
bool JXJsonWriter::appendContainer(char open, char close, const Elements& elements,
                                   AppendElement appendElement, std::string& out) {
    if (!enterNesting())
        return false;
    out += open;
    bool first = true;
    for (const auto& element : elements) {
        if (!first)
            out += ',';
        first = false;
        if (humanReadable)
            appendIndent(out);
        if (!appendElement(element))
            return false;
    }
    // Before the closing indent, so that the bracket lines up with the line that opened the
    // container.
    leaveNesting();
    if (humanReadable && !elements.empty())
        appendIndent(out);
    out += close;
    return true;
}

bool JXJsonWriter::appendArray(const platform::Array& array, std::string& out) {
    return appendContainer(
        '[', ']', array, [&](const Value& element) { return appendValue(element, out); }, out);
}

bool JXJsonWriter::appendDictionary(const platform::Dictionary& dictionary, std::string& out) {
    const char* separator = humanReadable ? " : " : ":";
    auto appendEntry = [&](const platform::Dictionary::value_type& entry) {
        appendString(entry.first, out);
        out += separator;
        if (appendValue(entry.second, out))
            return true;
        // For a date under "b" inside "a", the trace holds the type error, then the one for b,
        // then the one for a. Arrays add nothing, so no index is reported.
        addErrorWithCode(1, "Unsupported value for key " + entry.first + " in object");
        return false;
    };
    return appendContainer('{', '}', dictionary, appendEntry, out);
}

// Copies runs between stop bytes whole; a slash and bytes from 0x80 up pass through unescaped, so
// the output has the encoding of the input.
void JXJsonWriter::appendString(std::string_view string, std::string& out) {
    out += '"';
    const char* p = string.data();
    const char* end = p + string.size();
    for (;;) {
        const char* run = p;
        p = json::findStringStop(p, end);
        out.append(run, static_cast<size_t>(p - run));
        if (p == end)
            break;
        switch (char ch = *p++) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default: {
            // Room for the backslash, the u, four digits and the final NUL. Only control bytes get
            // here, so four digits are enough: 0x1F becomes 001f.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x",
                          static_cast<unsigned>(static_cast<unsigned char>(ch)));
            out += escape;
        }
        }
    }
    out += '"';
}
