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
        if (control || invisible)
            appendByteEscapes(out, sequence);
        else
            out += sequence;
        i += length;
    }
    return out;
}

} // namespace platform
