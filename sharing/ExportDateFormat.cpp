/*
 * Turns a date into locale-dependent text through ICU's C interface, giving an empty string when
 * ICU reports a failure, and derives a file name form from the medium style.
 */
#include "sharing/ExportDateFormat.h"

#include "platform/foundation/Locale.h"

#include <cstdlib>
#include <cstring>
#include <unicode/udat.h>
#include <unicode/ustring.h>

std::string exportFormattedDate(platform::Date date, ExportDateStyle style) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string locale = platform::Locale::current().identifier;
    // The process zone as it is now (tests pin TZ), not as ICU cached it at its first use.
    UChar zone[64];
    const UChar* zoneId = nullptr;
    // At most 62 characters fit with their terminator; an unset, empty or longer TZ leaves ICU its
    // default zone. A leading colon is skipped.
    if (const char* tz = std::getenv("TZ"); tz && *tz && std::strlen(tz) < 63) {
        u_uastrcpy(zone, tz[0] == ':' ? tz + 1 : tz);
        zoneId = zone;
    }
    UDateFormat* format = udat_open(UDAT_NONE, style == ExportDateStyle::Long ? UDAT_LONG : UDAT_MEDIUM,
                                    locale.c_str(), zoneId, -1, nullptr, -1, &status);
    if (U_FAILURE(status) || !format)
        return {};
    UChar buffer[128];
    const int32_t length =
        udat_format(format, date.timeIntervalSince1970() * 1000.0, buffer, 128, nullptr, &status);
    udat_close(format);
    if (U_FAILURE(status))
        return {};
    // 128 UTF-16 units need at most 384 bytes in UTF-8.
    char utf8[512];
    int32_t written = 0;
    u_strToUTF8(utf8, sizeof(utf8), &written, buffer, length, &status);
    if (U_FAILURE(status))
        return {};
    return std::string(utf8, static_cast<size_t>(written));
}

std::string exportFileNameDate(platform::Date date) {
    std::string text = exportFormattedDate(date, ExportDateStyle::Medium);
    // The unsigned cast keeps UTF-8 bytes from 0x80 up from counting as control characters.
    for (char& c : text)
        if (c == '/' || c == '\\' || c == ':' || (static_cast<unsigned char>(c) < 0x20))
            c = '-';
    return text;
}
