/*
 * Lays a Value out as indented XML property-list text. write() puts the header into m_out,
 * writeValue adds each value by its type and calls itself for the items of arrays and
 * dictionaries, and the text is copied out once the whole tree has gone through. A value with no
 * XML form stops the work: fail() stores the reason in m_error, false travels up the calls and
 * write() returns the error in place of the partial text.
 */
#include "platform/foundation/Base64.h"
#include "platform/foundation/CivilDate.h"
#include "platform/foundation/Unicode.h"
#include "platform/foundation/XmlPropertyList.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Deeper nesting than this is refused rather than recursed into.
constexpr int kMaxDepth = 512;

// Dates are written as calendar text in UTC, through the civil-calendar day count, so the process
// time zone and the C library's time_t range play no part.
class Writer {
public:
    Expected<Data> write(const Value& root) {
        m_out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                "<plist version=\"1.0\">\n";
        if (!writeValue(root, 0))
            return m_error;
        m_out += "</plist>\n";
        return Data(m_out.begin(), m_out.end());
    }

private:
    bool fail(std::string what) {
        m_error = Error{EINVAL, std::move(what)};
        return false;
    }

    void indent(int depth) { m_out.append(static_cast<size_t>(depth), '\t'); }

    bool appendEscaped(const std::string& text) {
        // Checked before the loop, which looks at single bytes and copies those of multi-byte
        // characters through unchanged.
        if (!isValidUtf8(text))
            return fail("string is not valid UTF-8");
        for (char c : text) {
            // Where char is signed, the bytes of a multi-byte character are negative and would
            // pass for control characters, so the test uses the unsigned value.
            unsigned char u = static_cast<unsigned char>(c);
            if (u < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return fail("string holds a control character that XML cannot carry");
            switch (c) {
            case '&':
                m_out += "&amp;";
                break;
            case '<':
                m_out += "&lt;";
                break;
            // XML forbids two closing brackets followed by a plain '>' in character data; escaping
            // every '>' avoids having to look back for them.
            case '>':
                m_out += "&gt;";
                break;
            case '\r':
                // A literal CR would come back as LF after XML line-end normalisation.
                m_out += "&#13;";
                break;
            default:
                m_out += c;
            }
        }
        return true;
    }

    void appendReal(double v) {
        if (std::isnan(v)) {
            m_out += "nan";
            return;
        }
        if (std::isinf(v)) {
            m_out += v > 0 ? "+infinity" : "-infinity";
            return;
        }
        char buffer[64];
        // Writes the shortest digits that read back as the same double, with a point whatever the
        // locale. No terminating zero is added, so the text ends at result.ptr.
        auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
        m_out.append(buffer, result.ptr);
    }

    bool appendDate(Date date) {
        // Drops fractions towards the earlier second, before 1970 as well: -0.5 becomes -1, which
        // is 1969-12-31T23:59:59Z.
        const double seconds = std::floor(date.timeIntervalSince1970());
        // Four-digit years only: the text form holds nothing else.
        if (!(seconds >= -62135596800.0 && seconds <= 253402300799.0))
            return fail("date is outside the years 1 to 9999 that XML property lists hold");
        // NaN fails both comparisons above and is refused there, so the cast only meets numbers
        // that fit.
        const int64_t whole = static_cast<int64_t>(seconds);
        // Integer division cuts towards zero, so negative seconds are shifted to round down: -1
        // gives (-1 - 86399) / 86400 = -1 day and a rest of 86399, which is 23:59:59.
        int64_t days = whole >= 0 ? whole / 86400 : (whole - 86399) / 86400;
        int64_t rest = whole - days * 86400;
        const CivilDay civil = civilFromDays(days);
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", static_cast<int>(civil.year),
                      civil.month, civil.day, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                      static_cast<int>(rest % 60));
        m_out += buffer;
        return true;
    }

    // writeValue has already indented the opening tag. 100 bytes make 136 base64 characters, two
    // lines of 68; append cuts a shorter last line by itself, and empty data leaves just the two
    // tags.
    void appendData(const Data& data, int depth) {
        m_out += "<data>\n";
        const std::string text = base64Encode(data);
        constexpr size_t kLine = 68;
        for (size_t i = 0; i < text.size(); i += kLine) {
            indent(depth);
            m_out.append(text, i, kLine);
            m_out += '\n';
        }
        indent(depth);
        m_out += "</data>\n";
    }

    // Indents first and ends each finished value with a line break, so the next call starts on a
    // fresh line. The depth limit equals the reader's; raising only this one would produce files
    // that the reader refuses.
    bool writeValue(const Value& value, int depth) {
        if (depth >= kMaxDepth)
            return fail("nesting too deep");
        indent(depth);
        switch (value.type()) {
        case Value::Type::Null:
            return fail("null has no property-list form");
        case Value::Type::Decimal:
            return fail("a decimal number has no property-list form");
        case Value::Type::Uid:
            return fail("a UID has no XML property-list form");
        case Value::Type::Boolean:
            m_out += value.asBoolean() ? "<true/>\n" : "<false/>\n";
            return true;
        case Value::Type::Integer:
            m_out += "<integer>" + std::to_string(value.asInteger()) + "</integer>\n";
            return true;
        case Value::Type::Real:
            m_out += "<real>";
            appendReal(value.asReal());
            m_out += "</real>\n";
            return true;
        case Value::Type::String:
            m_out += "<string>";
            if (!appendEscaped(value.asString()))
                return false;
            m_out += "</string>\n";
            return true;
        case Value::Type::Date:
            m_out += "<date>";
            if (!appendDate(value.asDate()))
                return false;
            m_out += "</date>\n";
            return true;
        case Value::Type::Data:
            appendData(value.asData(), depth);
            return true;
        case Value::Type::Array:
            if (value.asArray().empty()) {
                m_out += "<array/>\n";
                return true;
            }
            m_out += "<array>\n";
            for (const Value& item : value.asArray())
                if (!writeValue(item, depth + 1))
                    return false;
            indent(depth);
            m_out += "</array>\n";
            return true;
        case Value::Type::Dictionary:
            if (value.asDictionary().empty()) {
                m_out += "<dict/>\n";
                return true;
            }
            m_out += "<dict>\n";
            // Key and value stand side by side at depth + 1, but only the key is indented here, as
            // writeValue indents the value itself.
            for (const auto& [key, item] : value.asDictionary()) {
                indent(depth + 1);
                m_out += "<key>";
                if (!appendEscaped(key))
                    return false;
                m_out += "</key>\n";
                if (!writeValue(item, depth + 1))
                    return false;
            }
            indent(depth);
            m_out += "</dict>\n";
            return true;
        }
        // Reached only when type() matches no case above, since each case returns.
        return fail("unknown value type");
    }

    std::string m_out;
    Error m_error;
};

} // namespace

Expected<Data> writeXmlPropertyList(const Value& value) {
    return Writer().write(value);
}

} // namespace platform
