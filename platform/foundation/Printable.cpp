#include "platform/foundation/Printable.h"

#include "platform/foundation/Unicode.h"

#include <cstdio>

namespace platform {

namespace {

void appendByteEscapes(std::string& out, std::string_view bytes) {
    for (char c : bytes) {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
        out += escaped;
    }
}

// The length of the UTF-8 sequence a lead byte starts.
size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Characters that draw nothing yet change what a reader sees: zero-width spaces and joiners,
// direction marks, embeddings, overrides and isolates (which reorder the text after them), the
// line and paragraph separators, the word joiner and invisible operators, the Arabic letter mark.
bool invisibleFormat(std::string_view sequence) {
    const auto at = [&](size_t i) { return static_cast<unsigned char>(sequence[i]); };
    if (sequence.size() == 2)
        return at(0) == 0xD8 && at(1) == 0x9C; // U+061C
    if (sequence.size() != 3 || at(0) != 0xE2)
        return false;
    if (at(1) == 0x80)
        return (at(2) >= 0x8B && at(2) <= 0x8F) || (at(2) >= 0xA8 && at(2) <= 0xAE); // U+200B-F, U+2028-E
    if (at(1) == 0x81)
        return (at(2) >= 0xA0 && at(2) <= 0xA4) || (at(2) >= 0xA6 && at(2) <= 0xA9); // U+2060-4, U+2066-9
    return false;
}

} // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const size_t length = sequenceLength(byte);
        const std::string_view sequence = text.substr(i, length ? length : 1);
        const bool control = (byte < 0x20 && byte != '\n') || byte == 0x7f;
        // C1 controls (U+0080-U+009F) act on a terminal as ESC sequences do; U+FEFF shows nothing.
        const bool invisible = sequence == "\xEF\xBB\xBF" || (byte == 0xC2 && sequence.size() == 2 &&
                                                              static_cast<unsigned char>(sequence[1]) < 0xA0);
        if (!length || sequence.size() < length || !isValidUtf8(sequence)) {
            appendByteEscapes(out, text.substr(i, 1));
            ++i;
            continue;
        }
        if (control || invisible || invisibleFormat(sequence))
            appendByteEscapes(out, sequence);
        else
            out += sequence;
        i += length;
    }
    return out;
}

} // namespace platform
