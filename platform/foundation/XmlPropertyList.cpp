/*
 * Turns the bytes of an XML property list into a Value by recursive descent. One cursor, m_pos,
 * moves forward over the text: read() opens the root, readValue picks a reader by element name,
 * and readArray and readDictionary come back to readValue for their children through readChildren.
 * A reader that fails returns false after fail() has stored the reason in m_error, so a caller
 * must stop at the first false and read() hands that error out. The input is only viewed, so the
 * bytes must stay in place until reading ends.
 */
#include "platform/foundation/XmlPropertyList.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/CivilDate.h"
#include "platform/foundation/Unicode.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Deeper nesting than this is refused rather than recursed into.
constexpr int kMaxDepth = 512;

// Reading: the small subset of XML that property lists use (elements without attributes that
// matter, character and entity references, CDATA, comments, processing instructions, DOCTYPE).

class Reader {
public:
    Reader(const uint8_t* bytes, size_t size) : m_text(reinterpret_cast<const char*>(bytes), size) {}

    // Takes the value either inside a plist element or bare as the root, since the root's start
    // tag is read before its name decides the branch. A Reader serves one call, because m_pos is
    // not wound back.
    Expected<Value> read() {
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF")
            m_pos = 3;
        if (!isValidUtf8(m_text))
            return malformed("not valid UTF-8");
        if (!skipMisc())
            return m_error;
        std::string name;
        bool empty = false;
        if (!readStartTag(name, empty))
            return m_error;
        Value out;
        if (name == "plist") {
            if (empty)
                return malformed("empty <plist>");
            if (!skipMisc())
                return m_error;
            // The chain stops at the first failure and its order matters: the child's start tag
            // overwrites name and empty, the value is read at depth 0, and the end tag must
            // follow, which refuses a second value inside plist.
            if (!readStartTag(name, empty) || !readValue(name, empty, 0, out) || !skipMisc() ||
                !readEndTag("plist"))
                return m_error;
        } else if (!readValue(name, empty, 0, out)) {
            return m_error;
        }
        if (!skipMisc())
            return m_error;
        if (m_pos != m_text.size())
            return malformed("content after the end of the property list");
        return out;
    }

private:
    static Error makeError(std::string what) {
        return Error{EINVAL, "XML property list: " + std::move(what)};
    }
    // The offset is where the cursor stands at the failure, which can lie past the faulty text: an
    // unknown entity is reported from just behind its semicolon.
    Error malformed(std::string what) {
        return makeError(std::move(what) + " at byte " + std::to_string(m_pos));
    }
    // Returns false so that a reader can record the error and give up in one return statement.
    bool fail(std::string what) {
        m_error = malformed(std::move(what));
        return false;
    }

    // m_pos may equal the size of the text but must not pass it, as substr throws
    // std::out_of_range beyond the end.
    bool startsWith(std::string_view s) const { return m_text.substr(m_pos, s.size()) == s; }
    bool skipPast(std::string_view end) {
        size_t found = m_text.find(end, m_pos);
        if (found == std::string_view::npos)
            return fail("unterminated markup");
        m_pos = found + end.size();
        return true;
    }
    void skipSpace() {
        // strchr also matches the terminating zero of its list, so without the last test a zero
        // byte in the text would count as space.
        while (m_pos < m_text.size() && std::strchr(" \t\r\n", m_text[m_pos]) && m_text[m_pos] != '\0')
            ++m_pos;
    }

    // Whitespace, comments, processing instructions and the DOCTYPE between elements.
    bool skipMisc() {
        // Goes round until none of these pieces starts at the cursor, so they may come in any
        // number and order. Reaching the end of the input is a success too; the caller checks what
        // it needs there.
        for (;;) {
            skipSpace();
            if (startsWith("<?")) {
                if (!skipPast("?>"))
                    return false;
            } else if (startsWith("<!--")) {
                if (!skipPast("-->"))
                    return false;
            } else if (startsWith("<!DOCTYPE")) {
                // An internal subset may hold '>' inside brackets.
                size_t close = m_text.find_first_of("[>", m_pos);
                // Whichever of '[' and '>' comes first tells whether there is a subset: a bracket
                // further on in the file lies behind the '>' and is left alone.
                if (close != std::string_view::npos && m_text[close] == '[') {
                    m_pos = close;
                    if (!skipPast("]"))
                        return false;
                }
                if (!skipPast(">"))
                    return false;
            } else {
                return true;
            }
        }
    }

    // Leaves the cursor just behind the tag. Attributes are dropped, so a plist tag with a version
    // gives the name plist, and a self-closed true gives the name true with empty set. End tags
    // are refused, which is how a missing value is noticed.
    bool readStartTag(std::string& name, bool& empty) {
        if (m_pos >= m_text.size() || m_text[m_pos] != '<' || startsWith("</"))
            return fail("expected an element");
        size_t close = m_text.find('>', m_pos);
        if (close == std::string_view::npos)
            return fail("unterminated tag");
        std::string_view tag = m_text.substr(m_pos + 1, close - m_pos - 1);
        empty = !tag.empty() && tag.back() == '/';
        if (empty)
            tag.remove_suffix(1);
        size_t nameEnd = tag.find_first_of(" \t\r\n");
        name = std::string(tag.substr(0, nameEnd));
        m_pos = close + 1;
        return true;
    }

    // After the expected name only space and '>' may follow, so when array is expected an end tag
    // spelled arrays is refused at its last letter.
    bool readEndTag(std::string_view name) {
        skipSpace();
        std::string expected = "</" + std::string(name);
        if (!startsWith(expected))
            return fail("expected </" + std::string(name) + ">");
        m_pos += expected.size();
        skipSpace();
        if (m_pos >= m_text.size() || m_text[m_pos] != '>')
            return fail("bad end tag");
        ++m_pos;
        return true;
    }

    // Character data up to the element's end tag, with references and CDATA resolved.
    bool readText(std::string_view name, bool empty, std::string& out) {
        out.clear();
        // A self-closed element has no end tag to look for, so the cursor must stay where it is.
        if (empty)
            return true;
        for (;;) {
            if (m_pos >= m_text.size())
                return fail("unterminated <" + std::string(name) + ">");
            char c = m_text[m_pos];
            // CDATA and comments also begin with '<', so they are tested before the plain '<' that
            // ends the text. That one must open this element's own end tag, which means a nested
            // element fails here.
            if (startsWith("<![CDATA[")) {
                size_t end = m_text.find("]]>", m_pos + 9);
                if (end == std::string_view::npos)
                    return fail("unterminated CDATA");
                // 9 is the length of the opening marker. What lies between the markers is copied
                // as it is, so '&' and '<' have no special meaning there.
                out.append(m_text.substr(m_pos + 9, end - m_pos - 9));
                m_pos = end + 3;
            } else if (startsWith("<!--")) {
                if (!skipPast("-->"))
                    return false;
            } else if (c == '<') {
                return readEndTag(name);
            } else if (c == '&') {
                if (!readReference(out))
                    return false;
            } else if (c == '\r') {
                // XML line-end normalisation: CR LF and lone CR both read as LF.
                out += '\n';
                m_pos += startsWith("\r\n") ? 2 : 1;
            } else {
                out += c;
                ++m_pos;
            }
        }
    }

    bool readReference(std::string& out) {
        size_t semi = m_text.find(';', m_pos);
        // Leaves room for at most 11 characters between '&' and ';', so a stray '&' is not paired
        // with a semicolon much further on.
        if (semi == std::string_view::npos || semi - m_pos > 12)
            return fail("bad entity reference");
        std::string_view ref = m_text.substr(m_pos + 1, semi - m_pos - 1);
        m_pos = semi + 1;
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& [entity, c] : kNamed)
            if (ref == entity) {
                out += c;
                return true;
            }
        if (ref.size() < 2 || ref[0] != '#')
            return fail("unknown entity &" + std::string(ref) + ";");
        // The reference #x41 has the digits 41 read in base 16, which is code point 65, the letter
        // A; #65 gives the same in base 10.
        const bool hex = ref[1] == 'x';
        std::string_view digits = ref.substr(hex ? 2 : 1);
        uint32_t cp = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
        // The digits must be used up to the last one, so 4G in base 16 fails although its 4 was
        // read. A number too large for 32 bits comes back as an error code.
        if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty())
            return fail("bad character reference");
        // The surrogates D800 to DFFF stand for no character of their own, and XML does not allow
        // code point zero even as a reference.
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return fail("character reference to an invalid code point");
        appendUtf8(out, cp);
        return true;
    }

    // Called with the element's start tag already read; on success the cursor is behind its end
    // tag. Depths 0 to 511 are accepted, so 512 levels may nest before the recursion is refused.
    bool readValue(const std::string& name, bool empty, int depth, Value& out) {
        if (depth >= kMaxDepth)
            return fail("nesting too deep");
        // Containers come first because their content is elements: readText below would fail at
        // the first child's tag.
        if (name == "dict")
            return readDictionary(empty, depth, out);
        if (name == "array")
            return readArray(empty, depth, out);
        if (name == "true" || name == "false") {
            // The text is read only to move past the end tag; the element's name alone decides the
            // value.
            std::string text;
            if (!readText(name, empty, text))
                return false;
            out = name == "true";
            return true;
        }
        std::string text;
        if (!readText(name, empty, text))
            return false;
        if (name == "string") {
            // Strings keep their surrounding white space, while the number and date parsers trim
            // theirs.
            out = std::move(text);
            return true;
        }
        if (name == "integer")
            return parseInteger(text, out);
        if (name == "real")
            return parseReal(text, out);
        if (name == "date")
            return parseDate(text, out);
        if (name == "data") {
            // The text is passed on untrimmed, with the line breaks and tabs of data laid out over
            // several lines.
            auto decoded = base64Decode(text);
            if (!decoded)
                return fail("bad base64 in <data>");
            out = std::move(*decoded);
            return true;
        }
        return fail("unknown element <" + name + ">");
    }

    // Reads the children of <array> or <dict> up to its end tag; readChild sees each child's
    // start tag already read.
    template <typename ReadChild> bool readChildren(bool empty, const char* tag, ReadChild&& readChild) {
        // Success without any child leaves the caller's container empty, so a self-closed array or
        // dict reads as an empty one.
        if (empty)
            return true;
        for (;;) {
            if (!skipMisc())
                return false;
            // Stops at an end tag of whatever name; readEndTag then checks that it closes this
            // container.
            if (startsWith("</"))
                break;
            std::string name;
            bool childEmpty = false;
            if (!readStartTag(name, childEmpty) || !readChild(name, childEmpty))
                return false;
        }
        return readEndTag(tag);
    }

    // Fills a local array and moves it out at the end, so a failure leaves out as it was. The
    // reference to array.back() stays valid during the recursion because nested arrays grow their
    // own locals.
    bool readArray(bool empty, int depth, Value& out) {
        Array array;
        const bool ok = readChildren(empty, "array", [&](std::string& name, bool& childEmpty) {
            array.emplace_back();
            return readValue(name, childEmpty, depth + 1, array.back());
        });
        if (!ok)
            return false;
        out = std::move(array);
        return true;
    }

    bool readDictionary(bool empty, int depth, Value& out) {
        Dictionary dictionary;
        const bool ok = readChildren(empty, "dict", [&](std::string& name, bool& childEmpty) {
            if (name != "key")
                return fail("expected <key> in <dict>");
            std::string key;
            // name and childEmpty change here from the key's tag to the value's. A key without a
            // value meets the dict's end tag, which readStartTag refuses.
            if (!readText(name, childEmpty, key) || !skipMisc() || !readStartTag(name, childEmpty))
                return false;
            Value item;
            if (!readValue(name, childEmpty, depth + 1, item))
                return false;
            // A repeated key keeps its last value.
            dictionary.insert_or_assign(std::move(key), std::move(item));
            return true;
        });
        if (!ok)
            return false;
        out = std::move(dictionary);
        return true;
    }

    static std::string_view trimmed(std::string_view s) {
        while (!s.empty() && std::strchr(" \t\n", s.front()))
            s.remove_prefix(1);
        while (!s.empty() && std::strchr(" \t\n", s.back()))
            s.remove_suffix(1);
        return s;
    }

    // Takes the sign off and reads the digits as unsigned, so that the magnitude of the lowest
    // signed value fits. A second sign fails, as from_chars takes none for an unsigned type.
    bool parseInteger(std::string_view text, Value& out) {
        text = trimmed(text);
        const bool negative = !text.empty() && text[0] == '-';
        if (!text.empty() && (text[0] == '-' || text[0] == '+'))
            text.remove_prefix(1);
        uint64_t magnitude = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size())
            return fail("bad <integer>");
        if (negative) {
            // Exactly 2^63 is allowed: 0 minus it in unsigned arithmetic keeps the same bits,
            // which as int64_t are -9223372036854775808.
            if (magnitude > uint64_t(1) << 63)
                return fail("<integer> out of range");
            out = static_cast<int64_t>(0 - magnitude);
        } else {
            // Values past the signed range keep their bit pattern, as the platform's unsigned numbers do.
            out = static_cast<int64_t>(magnitude);
        }
        return true;
    }

    bool parseReal(std::string_view text, Value& out) {
        text = trimmed(text);
        std::string lower;
        for (char c : text)
            lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (lower == "nan") {
            out = std::nan("");
            return true;
        }
        // Covers the forms that the writer produces, +infinity and -infinity, and the shorter
        // spellings; lower has already removed differences of case.
        for (std::string_view inf : {"inf", "infinity", "+inf", "+infinity", "-inf", "-infinity"})
            if (lower == inf) {
                out = lower[0] == '-' ? -HUGE_VAL : HUGE_VAL;
                return true;
            }
        // from_chars accepts a leading minus but not a plus.
        if (!text.empty() && text[0] == '+')
            text.remove_prefix(1);
        double v = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (text.empty() || (ec != std::errc() && ec != std::errc::result_out_of_range) ||
            end != text.data() + text.size())
            return fail("bad <real>");
        out = v;
        return true;
    }

    bool parseDate(std::string_view text, Value& out) {
        text = trimmed(text);
        int year = 0;
        unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
        char tail = 0;
        // The form has exactly 20 characters, as in 2024-01-02T03:04:05Z. sscanf alone would also
        // take a one-digit month, which the length rules out. It needs the string copy because a
        // view has no terminating zero.
        if (text.size() != 20 ||
            std::sscanf(std::string(text).c_str(), "%4d-%2u-%2uT%2u:%2u:%2u%c", &year, &month, &day, &hour,
                        &minute, &second, &tail) != 7 ||
            tail != 'Z' || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
            second > 60)
            return fail("bad <date>, expected yyyy-MM-ddTHH:mm:ssZ");
        const int64_t days = daysFromCivil(year, month, day);
        // A second of 60 rolls over: 23:59:60 gives the same moment as 00:00:00 of the following
        // day.
        out = Date::fromUnixTime(static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second));
        return true;
    }

    std::string_view m_text;
    size_t m_pos = 0;
    Error m_error;
};

} // namespace

Expected<Value> readXmlPropertyList(const uint8_t* bytes, size_t size) {
    return Reader(bytes, size).read();
}

} // namespace platform
