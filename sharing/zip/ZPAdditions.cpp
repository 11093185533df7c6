/*
 * Holds the low-level steps for reading and writing ZIP archives: little-endian numbers, entry
 * names, checksums, raw deflate data, MS-DOS times, file attributes and positioned file access.
 * The functions keep no state between calls; the append functions add to the end of the caller's
 * buffer. Where a step can fail, it returns an empty optional or false.
 */
#include "sharing/zip/ZPAdditions.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Unicode.h"

#include <cerrno>
#include <cmath>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

using platform::Data;

// Keeps only the low 16 bits: 0x12345 is written as the bytes 45 23.
void zp_appendLittleInt16(Data& data, uint32_t value) {
    data.push_back(static_cast<uint8_t>(value));
    data.push_back(static_cast<uint8_t>(value >> 8));
}

void zp_appendLittleInt32(Data& data, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        data.push_back(static_cast<uint8_t>(value >> shift));
}

void zp_appendLittleInt64(Data& data, uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8)
        data.push_back(static_cast<uint8_t>(value >> shift));
}

void zp_appendBytes(Data& data, std::string_view bytes) {
    data.insert(data.end(), bytes.begin(), bytes.end());
}

namespace {

bool isAscii(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

bool isValidUTF8(const uint8_t* s, size_t n) {
    return platform::isValidUtf8(std::string_view(reinterpret_cast<const char*>(s), n));
}

} // namespace

std::string zp_precomposed(std::string_view utf8) {
    return platform::precomposedString(utf8);
}

void zp_appendPrecomposedUTF8String(Data& data, std::string_view utf8) {
    zp_appendBytes(data, zp_precomposed(utf8));
}

// Measured on the same form that zp_appendPrecomposedUTF8String writes, so a stored length matches
// the bytes; the size of the given text may differ.
uint32_t zp_precomposedUTF8Length(std::string_view utf8) {
    return static_cast<uint32_t>(zp_precomposed(utf8).size());
}

// The bytes C3 A9 need the flag; plain ASCII does not, and a lone E9 is not valid UTF-8 and gets
// none.
bool zp_needsUTF8Flag(std::string_view name) {
    return !isAscii(name) && isValidUTF8(reinterpret_cast<const uint8_t*>(name.data()), name.size());
}

std::string zp_decodeName(const uint8_t* bytes, size_t length) {
    std::string name(reinterpret_cast<const char*>(bytes), length);
    if (isValidUTF8(bytes, length))
        return name;
    // Each byte of 0x80 or above becomes one '?', so the length stays the same: 63 61 66 E9 gives
    // "caf?".
    for (char& c : name) {
        if (static_cast<unsigned char>(c) >= 0x80)
            c = '?';
    }
    return name;
}

std::optional<std::string> zp_stringOffsetBy(const platform::Data& data, size_t& offset, size_t length) {
    const size_t start = offset;
    // offset moves on even when nothing is returned. With 10 bytes of data, offset 8 and length 4,
    // only 2 bytes are left: the result is empty and offset becomes 12. The check subtracts from
    // the size because start + length could overflow.
    offset += length;
    if (length == 0 || start > data.size() || length > data.size() - start)
        return std::nullopt;
    return zp_decodeName(data.data() + start, length);
}

// Pass an earlier result as start to continue a checksum, or 0 to begin one. zlib takes a uInt
// count, so 3 GiB goes through in three steps of 1 GiB.
uint32_t zp_crc32(const uint8_t* bytes, size_t length, uint32_t start) {
    uLong crc = start;
    while (length > 0) {
        uInt step = length > (1u << 30) ? (1u << 30) : static_cast<uInt>(length);
        crc = crc32(crc, bytes, step);
        bytes += step;
        length -= step;
    }
    return static_cast<uint32_t>(crc);
}

std::optional<Data> zp_deflate(const Data& data) {
    z_stream stream{};
    // Negative window bits make raw deflate data, without the zlib header and trailer; zp_inflate
    // uses the same -15 to read it.
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    Data out(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    int status = deflate(&stream, Z_FINISH);
    size_t produced = stream.total_out;
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        return std::nullopt;
    out.resize(produced);
    return out;
}

std::optional<Data> zp_inflate(const uint8_t* bytes, size_t length, uint64_t limit) {
    if (length == 0)
        return std::nullopt;
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK)
        return std::nullopt;
    Data out;
    uint8_t buffer[65536];
    stream.next_in = const_cast<Bytef*>(bytes);
    stream.avail_in = static_cast<uInt>(length);
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_SYNC_FLUSH);
        size_t produced = sizeof buffer - stream.avail_out;
        // Checked before the copy, so out never grows past limit; exactly limit bytes pass. The
        // error status makes the result empty even when this call reached the end of the stream.
        if (out.size() + produced > limit) {
            status = Z_DATA_ERROR;
            break;
        }
        out.insert(out.end(), buffer, buffer + produced);
    }
    // inflateEnd stands first so that it runs however the loop ended.
    bool ended = inflateEnd(&stream) == Z_OK && status == Z_STREAM_END;
    if (!ended)
        return std::nullopt;
    return out;
}

namespace {
// The MS-DOS field spans 1980-01-01 00:00:00 to 2107-12-31 23:59:58; other dates are clamped to
// those ends rather than wrapping into nonsense.
constexpr uint32_t kDosMinimum = (0u << 25) | (1u << 21) | (1u << 16);
constexpr uint32_t kDosMaximum = (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
} // namespace

platform::Date zp_currentDate() {
    return platform::now();
}

uint32_t zp_dosDate(platform::Date date) {
    double seconds = std::floor(date.timeIntervalSince1970());
    // Checked before the conversion: far-off or undefined dates land on the ends of the field.
    if (!(seconds > -1e12))
        return kDosMinimum;
    if (!(seconds < 1e12))
        return kDosMaximum;
    time_t when = static_cast<time_t>(seconds);
    struct tm local {};
    if (!localtime_r(&when, &local))
        return kDosMinimum;
    int year = local.tm_year + 1900;
    if (year < 1980)
        return kDosMinimum;
    if (year > 2107)
        return kDosMaximum;
    // Local time 2024-03-05 10:20:31 gives day 44*512 + 3*32 + 5 = 22629 and time 10*2048 + 20*32
    // + 15 = 21135. Seconds are stored halved, so 31 reads back as 30.
    uint32_t day = static_cast<uint32_t>((year - 1980) * 512 + (local.tm_mon + 1) * 32 + local.tm_mday);
    uint32_t time = static_cast<uint32_t>(local.tm_hour * 2048 + local.tm_min * 32 + local.tm_sec / 2);
    return (day << 16) | time;
}

platform::Date zp_dateWithDosDate(uint32_t dos) {
    struct tm local {};
    local.tm_year = static_cast<int>(dos >> 25) + 80;
    local.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
    local.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
    local.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
    local.tm_min = static_cast<int>((dos >> 5) & 0x3F);
    local.tm_sec = static_cast<int>(dos & 0x1F) * 2;
    // -1 lets mktime work out daylight saving time; 0 would read summer times as standard time.
    local.tm_isdst = -1;
    return platform::Date::fromUnixTime(static_cast<double>(mktime(&local)));
}

namespace {
template <typename Bytes, typename Call>
bool wholeRange(uint64_t offset, Bytes bytes, size_t length, Call call) {
    // A short count moves on and asks for the rest, and EINTR repeats the call. A count of 0, as
    // pread gives at end of file, does not set errno, so EIO is put there for the caller.
    while (length > 0) {
        ssize_t n = call(bytes, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        bytes += n;
        length -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}
} // namespace

bool zp_readFully(int fd, uint64_t offset, uint8_t* bytes, size_t length) {
    return wholeRange(offset, bytes, length,
                      [fd](uint8_t* b, size_t n, off_t at) { return ::pread(fd, b, n, at); });
}

bool zp_writeFully(int fd, uint64_t offset, const uint8_t* bytes, size_t length) {
    return wholeRange(offset, bytes, length,
                      [fd](const uint8_t* b, size_t n, off_t at) { return ::pwrite(fd, b, n, at); });
}

uint32_t zp_externalFileAttributes(mode_t mode) {
    // The upper half holds the Unix mode: a regular file with 0644 gives 0x81A44000. Types other
    // than link and directory are stored as a regular file.
    uint32_t type = S_ISLNK(mode) ? 0xA000u : S_ISDIR(mode) ? 0x4000u : 0x8000u;
    return ((type | (static_cast<uint32_t>(mode) & 07777u)) << 16) | 0x4000u;
}

bool zp_isResourceForkPath(std::string_view path) {
    size_t slash = path.find('/');
    // Only a whole first component matches: "__MACOSX/a" does, "__MACOSX2/a" and "a/__MACOSX" do
    // not.
    return path.substr(0, slash) == "__MACOSX";
}
