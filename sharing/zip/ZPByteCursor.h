#pragma once

// Reads little-endian fields one after another from a byte range. A read that would pass the end
// yields zero and marks the cursor failed, so a record parser reads its fields in order and checks
// `ok()` once: no field of a truncated or hostile record is ever read from outside the data.

#include <cstddef>
#include <cstdint>
#include <string>

class ZPByteCursor {
public:
    ZPByteCursor(const uint8_t* bytes, size_t size, size_t offset = 0)
        : m_bytes(bytes), m_size(size), m_offset(offset), m_ok(offset <= size) {}

    bool ok() const { return m_ok; }
    size_t offset() const { return m_offset; }
    size_t remaining() const { return m_ok ? m_size - m_offset : 0; }

    uint16_t int16() { return static_cast<uint16_t>(read(2)); }
    uint32_t int32() { return static_cast<uint32_t>(read(4)); }
    uint64_t int64() { return read(8); }

    // A pointer to the next `length` bytes, or null (and failed) when they are not all there.
    const uint8_t* take(size_t length) {
        if (!m_ok || length > m_size - m_offset) {
            m_ok = false;
            return nullptr;
        }
        const uint8_t* start = m_bytes + m_offset;
        m_offset += length;
        return start;
    }

private:
    uint64_t read(size_t width) {
        const uint8_t* p = take(width);
        if (!p)
            return 0;
        uint64_t value = 0;
        for (size_t i = width; i-- > 0;)
            value = (value << 8) | p[i];
        return value;
    }

    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_offset;
    bool m_ok;
};
