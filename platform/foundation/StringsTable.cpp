/*
 * Turns the bytes of a strings table into a map in two stages. A leading byte-order mark decides
 * the encoding: UTF-16 is rewritten as UTF-8, a UTF-8 mark is dropped, and text without a mark is
 * parsed as it stands. The parser then moves a shared position and line counter through the text,
 * skipping space and comments and trying one entry at a time. A failed entry logs a warning,
 * rewinds both counters to its start and resumes at the end of that line, so bad syntax costs
 * entries but never the whole table.
 */
#include "platform/foundation/StringsTable.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Unicode.h"

#include <optional>

namespace platform {

namespace {

bool isSurrogateHigh(uint32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
// The lower half of a pair; it means nothing unless a high surrogate comes right before it.
bool isSurrogateLow(uint32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// UTF-16 text (after its byte-order mark) as UTF-8.
std::string fromUtf16(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // An odd byte left at the end is dropped, as it cannot form a unit. With little-endian input
    // the bytes 41 00 give 0x0041.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto b0 = static_cast<uint8_t>(bytes[i]), b1 = static_cast<uint8_t>(bytes[i + 1]);
        units += static_cast<char16_t>(bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0));
    }
    return utf16ToUtf8(units);
}

// The characters a word may hold without quotes. Space, "=", ";" and quotes are left out so that a
// word ends there, and so are bytes above ASCII, so accented text has to be quoted.
bool isPlain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-' || c == '/' || c == '$' || c == ':';
}

// Recursive-descent parser for one table. It keeps views of the text and the name, so both must
// outlive it. Its methods share m_pos and m_line: whatever steps over a newline must count it, or
// later warnings name the wrong line.
class Parser {
public:
    Parser(std::string_view text, std::string_view name) : m_text(text), m_name(name) {}

    StringsTable run() {
        StringsTable table;
        while (skipSpaceAndComments()) {
            size_t start = m_pos;
            size_t line = m_line;
            m_entryLine = line;
            // Assigning through the index lets a repeated key take the last value read.
            if (auto entry = parseEntry())
                table[std::move(entry->first)] = std::move(entry->second);
            else
                recover(start, line);
        }
        return table;
    }

private:
    // Reads key, "=", value and ";" with the position on the first character of the key. An empty
    // result means that a warning was already raised and that the position may be anywhere; run()
    // then calls recover().
    std::optional<std::pair<std::string, std::string>> parseEntry() {
        auto key = parseString();
        if (!key)
            return std::nullopt;
        skipSpaceAndComments();
        // "key"; alone maps the key to itself.
        if (peek() == ';') {
            ++m_pos;
            return std::pair(*key, *key);
        }
        if (peek() != '=')
            return fail("expected \"=\" after a key");
        ++m_pos;
        skipSpaceAndComments();
        auto value = parseString();
        if (!value)
            return std::nullopt;
        skipSpaceAndComments();
        if (peek() != ';')
            return fail("expected \";\" after a value");
        ++m_pos;
        return std::pair(std::move(*key), std::move(*value));
    }

    std::optional<std::string> parseString() {
        if (peek() == '"')
            return parseQuoted();
        // Comments are looked for only between tokens, so a "//" in the middle of a plain word, as
        // in a//b, belongs to the word.
        size_t start = m_pos;
        while (m_pos < m_text.size() && isPlain(m_text[m_pos]))
            ++m_pos;
        if (m_pos == start) {
            fail("expected a quoted string");
            return std::nullopt;
        }
        return std::string(m_text.substr(start, m_pos - start));
    }

    std::optional<std::string> parseQuoted() {
        ++m_pos;
        std::string out;
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos++];
            if (c == '"')
                return out;
            // A string may span lines; the break is kept in the value and counted.
            if (c == '\n')
                ++m_line;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the very last character has nothing to escape, so the string counts
            // as unterminated.
            if (m_pos >= m_text.size())
                break;
            char e = m_text[m_pos++];
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'U':
            case 'u':
                if (!parseUnicode(out))
                    return std::nullopt;
                break;
            default:
                // \" \\ and any other escaped character stand for themselves.
                if (e == '\n')
                    ++m_line;
                out += e;
            }
        }
        fail("unterminated string");
        return std::nullopt;
    }

    // Reads exactly four hexadecimal digits, so 00e9 gives 0xE9. The position moves only on
    // success, which lets the caller try a second escape and back out.
    std::optional<uint32_t> hex4() {
        if (m_pos + 4 > m_text.size())
            return std::nullopt;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            char h = m_text[m_pos + static_cast<size_t>(i)];
            int digit = h >= '0' && h <= '9'   ? h - '0'
                        : h >= 'a' && h <= 'f' ? h - 'a' + 10
                        : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                               : -1;
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<uint32_t>(digit);
        }
        m_pos += 4;
        return value;
    }

    bool parseUnicode(std::string& out) {
        auto c = hex4();
        if (!c) {
            fail("expected four hexadecimal digits after \\U");
            return false;
        }
        // A character above U+FFFF is written as two escapes. For \UD83D\UDE00 the sum is 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600, one character of four UTF-8 bytes.
        if (isSurrogateHigh(*c) && (m_text.substr(m_pos, 2) == "\\U" || m_text.substr(m_pos, 2) == "\\u")) {
            size_t saved = m_pos;
            m_pos += 2;
            if (auto low = hex4(); low && isSurrogateLow(*low)) {
                appendUtf8(out, 0x10000 + ((*c - 0xD800) << 10) + (*low - 0xDC00));
                return true;
            }
            // What follows is not a low half, so it is left for parseQuoted() to read as an escape
            // of its own.
            m_pos = saved;
        }
        appendUtf8(out, *c); // a lone surrogate becomes U+FFFD
        return true;
    }

    // Returns false at the end of the text.
    bool skipSpaceAndComments() {
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos];
            if (c == '\n') {
                ++m_line;
                ++m_pos;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++m_pos;
            } else if (m_text.substr(m_pos, 2) == "//") {
                // Stops on the newline itself, so that the branch above counts it.
                while (m_pos < m_text.size() && m_text[m_pos] != '\n')
                    ++m_pos;
            } else if (m_text.substr(m_pos, 2) == "/*") {
                size_t end = m_text.find("*/", m_pos + 2);
                if (end == std::string_view::npos) {
                    // The warning should name the line where the comment opens, not that of the
                    // last entry tried.
                    m_entryLine = m_line;
                    fail("unterminated comment");
                }
                // An unterminated comment runs to the end of the text, which also ends the parse
                // unless an entry was under way and is recovered.
                size_t stop = end == std::string_view::npos ? m_text.size() : end + 2;
                for (size_t i = m_pos; i < stop; ++i)
                    m_line += m_text[i] == '\n';
                m_pos = stop;
            } else {
                return true;
            }
        }
        return false;
    }

    // Gives '\0' at the end of the text, which matches no character the callers ask for, so they
    // need no bounds check.
    char peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }

    // Logs only the first failure of an entry, since later ones tend to follow from it; recover()
    // arms it again. The nullopt_t result lets a caller with any optional type return it directly.
    std::nullopt_t fail(std::string_view what) {
        if (!m_failed)
            warn(std::string(m_name) + ":" + std::to_string(m_entryLine) + ": " + std::string(what) +
                 "; the entry is skipped");
        m_failed = true;
        return std::nullopt;
    }

    // A bad entry costs the rest of its line, and no more: an unterminated string must not
    // swallow the entries below it.
    void recover(size_t start, size_t line) {
        m_failed = false;
        m_pos = start;
        m_line = line;
        size_t end = m_text.find('\n', start);
        m_pos = end == std::string_view::npos ? m_text.size() : end;
    }

    std::string_view m_text;
    std::string_view m_name;
    size_t m_pos = 0;
    size_t m_line = 1;
    // Errors name the line where the entry starts, which is where a reader looks for them.
    size_t m_entryLine = 1;
    bool m_failed = false;
};

} // namespace

// The Parser sees only a view, so `converted` is declared out here to keep the rewritten text
// alive until run() returns. Input shorter than a mark, even empty, passes through the tests
// unharmed.
StringsTable parseStringsTable(std::string_view bytes, std::string_view name) {
    std::string converted;
    if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
        static_cast<uint8_t>(bytes[1]) == 0xFE) {
        converted = fromUtf16(bytes.substr(2), false);
        bytes = converted;
    } else if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFE &&
               static_cast<uint8_t>(bytes[1]) == 0xFF) {
        converted = fromUtf16(bytes.substr(2), true);
        bytes = converted;
    } else if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
    }
    return Parser(bytes, name).run();
}

} // namespace platform
