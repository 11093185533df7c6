/*
 * Reads, converts and prints the variant that holds a property-list value. The numeric readers
 * switch on the stored type, so the typed getters they call cannot hit wrongType, and types
 * without a numeric meaning give the caller's fallback. Printing starts in description, which has
 * describe append to one string and call itself for each element of an array or dictionary.
 */
#include "platform/foundation/Value.h"

#include "platform/foundation/Quoted.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace platform {

void Value::wrongType(Type wanted) const {
    std::fprintf(stderr, "Value: asked for %s, but it holds %s\n", typeName(wanted).data(),
                 typeName(type()).data());
    std::abort();
}

double Value::numberValue(double fallback) const {
    switch (type()) {
    case Type::Boolean:
        return asBoolean() ? 1.0 : 0.0;
    case Type::Integer:
        return static_cast<double>(asInteger());
    case Type::Real:
        return asReal();
    case Type::Decimal:
        return asDecimal().toDouble();
    default:
        return fallback;
    }
}

int64_t Value::integerValue(int64_t fallback) const {
    switch (type()) {
    case Type::Boolean:
        return asBoolean() ? 1 : 0;
    case Type::Integer:
        return asInteger();
    case Type::Real:
    case Type::Decimal: {
        // As a double the upper literal rounds to 2^63, one past the largest int64_t, hence the
        // inclusive test. The final cast drops the fraction toward zero, so -2.9 gives -2.
        double d = numberValue();
        if (std::isnan(d))
            return 0;
        // Clamp before converting: an out-of-range conversion is undefined.
        if (d >= 9223372036854775807.0)
            return std::numeric_limits<int64_t>::max();
        if (d <= -9223372036854775808.0)
            return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(d);
    }
    default:
        return fallback;
    }
}

bool Value::boolValue(bool fallback) const {
    switch (type()) {
    case Type::Boolean:
        return asBoolean();
    case Type::Integer:
        return asInteger() != 0;
    case Type::Real:
    case Type::Decimal:
        // A fraction counts as true: 0.4 gives true here, though integerValue gives 0. NaN is true
        // as well, since it differs from 0.
        return numberValue() != 0.0;
    default:
        return fallback;
    }
}

const Value* Value::find(std::string_view key) const {
    auto* dict = std::get_if<platform::Dictionary>(&m_storage);
    if (!dict)
        return nullptr;
    auto it = dict->find(key);
    return it == dict->end() ? nullptr : &it->second;
}

Value* Value::find(std::string_view key) {
    return const_cast<Value*>(static_cast<const Value*>(this)->find(key));
}

std::string_view Value::typeName(Type type) {
    switch (type) {
    case Type::Null:
        return "null";
    case Type::Boolean:
        return "boolean";
    case Type::Integer:
        return "integer";
    case Type::Real:
        return "real";
    case Type::Decimal:
        return "decimal";
    case Type::String:
        return "string";
    case Type::Date:
        return "date";
    case Type::Data:
        return "data";
    case Type::Array:
        return "array";
    case Type::Dictionary:
        return "dictionary";
    case Type::Uid:
        return "uid";
    }
    return "unknown";
}

namespace {

// Strings inside collections are quoted unless they are a plain word, as the platform prints them.
bool needsQuotes(const std::string& s) {
    if (s.empty())
        return true;
    for (unsigned char c : s) {
        // Bytes from 0x80 up belong to multi-byte UTF-8 characters and count as plain, so accented
        // words stay bare, while "a-b" is quoted for its hyphen.
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '.' || c == '$' || c == '/' || c == ':' || c >= 0x80;
        if (!plain)
            return true;
    }
    return false;
}

std::string formatReal(double d) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.16g", d);
    return buffer;
}

std::string formatDate(Date date) {
    // Rounds down, so half a second before 1970 prints as 23:59:59 of the day before rather than
    // as midnight.
    double unix = std::floor(date.timeIntervalSince1970());
    // Written as a negated range so that NaN, which fails both comparisons, also takes this exit
    // and prints as a plain number.
    if (!(unix > -6.2e10 && unix < 2.5e11))
        return formatReal(date.timeIntervalSinceReferenceDate());
    std::time_t t = static_cast<std::time_t>(unix);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buffer;
}

// indent counts the levels around the value. nested is false only for the outermost value, whose
// string is printed bare: "a b" alone stays a b, but gets quotes inside an array.
void describe(const Value& value, int indent, bool nested, std::string& out) {
    const std::string pad(static_cast<size_t>(indent) * 4, ' ');
    switch (value.type()) {
    case Value::Type::Null:
        out += "<null>";
        return;
    case Value::Type::Boolean:
        out += value.asBoolean() ? "1" : "0";
        return;
    case Value::Type::Integer:
        out += std::to_string(value.asInteger());
        return;
    case Value::Type::Real:
        out += formatReal(value.asReal());
        return;
    case Value::Type::Decimal:
        out += value.asDecimal().toString();
        return;
    case Value::Type::String:
        out += nested && needsQuotes(value.asString()) ? quoted(value.asString()) : value.asString();
        return;
    case Value::Type::Date:
        out += formatDate(value.asDate());
        return;
    case Value::Type::Data: {
        static const char* hex = "0123456789abcdef";
        out += '<';
        const auto& data = value.asData();
        // Digits are grouped by four bytes: 01 02 03 04 05 prints as <01020304 05>.
        for (size_t i = 0; i < data.size(); ++i) {
            if (i > 0 && i % 4 == 0)
                out += ' ';
            out += hex[data[i] >> 4];
            out += hex[data[i] & 15];
        }
        out += '>';
        return;
    }
    case Value::Type::Array: {
        // Nested collections open one step further in, as the platform prints them.
        out += nested ? "    (\n" : "(\n";
        const auto& array = value.asArray();
        // For [1, [2]] the 1 stands four spaces in. The inner list gets those four plus its own
        // four before the bracket, so it opens at eight, has the 2 at eight and closes at four.
        for (size_t i = 0; i < array.size(); ++i) {
            out += pad + "    ";
            describe(array[i], indent + 1, true, out);
            out += i + 1 < array.size() ? ",\n" : "\n";
        }
        out += pad + ")";
        return;
    }
    case Value::Type::Dictionary: {
        out += nested ? "    {\n" : "{\n";
        // The map iterates in key order, so the text does not depend on the order of insertion.
        // Unlike array items, the last entry also gets its separator.
        for (const auto& [key, item] : value.asDictionary()) {
            out += pad + "    " + (needsQuotes(key) ? quoted(key) : key) + " = ";
            describe(item, indent + 1, true, out);
            out += ";\n";
        }
        out += pad + "}";
        return;
    }
    case Value::Type::Uid:
        out += "<CFKeyedArchiverUID>{value = " + std::to_string(value.asUid().value) + "}";
        return;
    }
}

} // namespace

std::string Value::description() const {
    std::string out;
    describe(*this, 0, false, out);
    return out;
}

} // namespace platform
