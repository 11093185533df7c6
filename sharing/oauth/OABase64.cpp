#include "sharing/oauth/OABase64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void encodeGroup(const uint8_t* in, size_t count, char out[4]) {
    const uint32_t bits =
        (uint32_t(in[0]) << 16) | (count > 1 ? uint32_t(in[1]) << 8 : 0) | (count > 2 ? in[2] : 0);
    out[0] = kAlphabet[(bits >> 18) & 0x3F];
    out[1] = kAlphabet[(bits >> 12) & 0x3F];
    out[2] = count > 1 ? kAlphabet[(bits >> 6) & 0x3F] : '=';
    out[3] = count > 2 ? kAlphabet[bits & 0x3F] : '=';
}

int decodeValue(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

size_t OABase64EncodeEstimate(size_t inputLength) {
    const size_t characters = 4 * ((inputLength + 2) / 3);
    return (characters / 72) * 74 + characters % 72;
}

bool OABase64Encode(const uint8_t* input, size_t inputLength, char* output, size_t* outputLength) {
    const size_t estimate = OABase64EncodeEstimate(inputLength);
    if (*outputLength < estimate)
        return false;
    size_t written = 0;
    for (size_t i = 0; i < inputLength; i += 3) {
        encodeGroup(input + i, inputLength - i < 3 ? inputLength - i : 3, output + written);
        written += 4;
        if (written % 74 == 72) {
            output[written++] = '\r';
            output[written++] = '\n';
        }
    }
    *outputLength = estimate;
    return true;
}

std::string base64EncodingWithLineLength(const platform::Data& data, size_t lineLength) {
    std::string out;
    size_t line = 0;
    for (size_t i = 0; i < data.size(); i += 3) {
        char group[4];
        encodeGroup(data.data() + i, data.size() - i < 3 ? data.size() - i : 3, group);
        out.append(group, 4);
        line += 4;
        if (lineLength > 0 && line >= lineLength) {
            out += '\n';
            line = 0;
        }
    }
    return out;
}

platform::Data dataWithBase64EncodedString(std::string_view text) {
    platform::Data out;
    int pending[4];
    size_t count = 0;
    for (char c : text) {
        if (c == '=') {
            if (count >= 2)
                out.push_back(static_cast<uint8_t>((pending[0] << 2) | (pending[1] >> 4)));
            if (count >= 3)
                out.push_back(static_cast<uint8_t>(((pending[1] & 0x0F) << 4) | (pending[2] >> 2)));
            return out;
        }
        const int value = decodeValue(c);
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
