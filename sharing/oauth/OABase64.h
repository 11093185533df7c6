#pragma once

// The Base64 encoders of the OAuth consumer (RFC 4648 section 4 alphabet, "=" padding).
//
// The buffer routine writes lines of 72 characters separated by CR LF into a caller's buffer and
// fails, writing nothing, when the buffer is smaller than its estimate. The string routines
// wrap at a given line length with LF (0: one line) and decode leniently: characters outside the
// alphabet are skipped and the first "=" ends the data.

#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

size_t OABase64EncodeEstimate(size_t inputLength);
bool OABase64Encode(const uint8_t* input, size_t inputLength, char* output, size_t* outputLength);

std::string base64EncodingWithLineLength(const platform::Data& data, size_t lineLength);
platform::Data dataWithBase64EncodedString(std::string_view text);
