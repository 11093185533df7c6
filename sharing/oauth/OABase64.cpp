/*
 * Encodes and decodes Base64 in two styles. The buffer encoder does its own bit work and writes CR
 * LF lines into memory the caller supplies, sized by OABase64EncodeEstimate. The string encoder
 * wraps the platform's output with LF, and the decoder gathers sextets four at a time.
 */
#include "sharing/oauth/OABase64.h"

#include "platform/foundation/Base64.h"

#include <cstring>

namespace {

// Writes `encoded` to `out`, breaking it after every full line of `lineLength` characters
// (a final full line included).
template <typename Append>
void appendLines(std::string_view encoded, size_t lineLength, std::string_view lineBreak, Append&& append) {
    // lineLength must not be zero, or the loop would never advance; the caller returns early in
    // that case.
    for (size_t i = 0; i < encoded.size(); i += lineLength) {
        const std::string_view line = encoded.substr(i, lineLength);
        append(line);
        if (line.size() == lineLength)
            append(lineBreak);
    }
}

} // namespace

size_t OABase64EncodeEstimate(size_t inputLength) {
    // Three bytes, or a started group of three, take four characters, and each full line of 72
    // gains two for CR LF. 55 bytes give 76 characters, so 74 + 4 = 78.
    const size_t characters = 4 * ((inputLength + 2) / 3);
    return (characters / 72) * 74 + characters % 72;
}

bool OABase64Encode(const uint8_t* input, size_t inputLength, char* output, size_t* outputLength) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t estimate = OABase64EncodeEstimate(inputLength);
    // On entry *outputLength is the buffer's capacity, on success the length written. No
    // terminating zero is added.
    if (*outputLength < estimate)
        return false;
    // Straight into the caller's buffer: signing keeps its digest and text on the stack.
    size_t written = 0;
    for (size_t i = 0; i < inputLength; i += 3) {
        const size_t left = inputLength - i;
        const uint32_t group = (uint32_t{input[i]} << 16) | (left > 1 ? uint32_t{input[i + 1]} << 8 : 0) |
                               (left > 2 ? uint32_t{input[i + 2]} : 0);
        output[written++] = kAlphabet[(group >> 18) & 0x3F];
        output[written++] = kAlphabet[(group >> 12) & 0x3F];
        output[written++] = left > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        output[written++] = left > 2 ? kAlphabet[group & 0x3F] : '=';
        // A full line with its break is 74 long, so the remainder is 72 just when a line fills: at
        // 72, then at 146. A final full line gets its break too, matching the estimate.
        if (written % 74 == 72) {
            output[written++] = '\r';
            output[written++] = '\n';
        }
    }
    *outputLength = estimate;
    return true;
}

std::string base64EncodingWithLineLength(const platform::Data& data, size_t lineLength) {
    std::string encoded = platform::base64Encode(data);
    if (lineLength == 0)
        return encoded;
    // Lines end only between whole groups of four, so a line runs to the next multiple of four.
    std::string out;
    // Rounds up to a multiple of four: 10 becomes 12, and 64 stays 64.
    appendLines(encoded, (lineLength + 3) / 4 * 4, "\n", [&](std::string_view part) { out += part; });
    return out;
}

platform::Data dataWithBase64EncodedString(std::string_view text) {
    platform::Data out;
    int pending[4];
    size_t count = 0;
    for (char c : text) {
        if (c == '=') {
            // Two pending sextets hold one whole byte and three hold two; the bits left over are
            // padding. "TQ==" gives the single byte "M".
            if (count >= 2)
                out.push_back(static_cast<uint8_t>((pending[0] << 2) | (pending[1] >> 4)));
            if (count >= 3)
                out.push_back(static_cast<uint8_t>(((pending[1] & 0x0F) << 4) | (pending[2] >> 2)));
            return out;
        }
        const int value = platform::base64Sextet(c);
        // Skipped characters do not disturb the group in progress, so line breaks may fall
        // anywhere.
        if (value < 0)
            continue;
        pending[count++] = value;
        if (count == 4) {
            out.push_back(static_cast<uint8_t>((pending[0] << 2) | (pending[1] >> 4)));
            out.push_back(static_cast<uint8_t>(((pending[1] & 0x0F) << 4) | (pending[2] >> 2)));
            out.push_back(static_cast<uint8_t>(((pending[2] & 0x03) << 6) | pending[3]));
            count = 0;
        }
    }
    return out;
}
