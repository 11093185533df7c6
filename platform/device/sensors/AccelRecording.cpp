#include "platform/device/sensors/AccelRecording.h"

#include "platform/device/sensors/DecimalScan.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Log.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace platform {

namespace {

constexpr std::string_view kHeader = "t,x,y,z";
// A phone's accelerometer measures a few g at most; beyond this a value is not a measurement.
constexpr double kLargestG = 16.0;
// Samples further apart than a day are not one recording.
constexpr double kLongestGap = 86400.0;
constexpr size_t kBufferBytes = 1 << 20;

std::string_view withoutCarriageReturn(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// Four finite numbers separated by commas and nothing else, read in place.
bool parseLine(std::string_view line, AccelSample& sample) {
    const char* at = line.data();
    const char* const end = at + line.size();
    double* const fields[] = {&sample.t, &sample.x, &sample.y, &sample.z};
    for (size_t i = 0; i < 4; ++i) {
        at = scanDouble(at, end, *fields[i]);
        if (!at || !std::isfinite(*fields[i]))
            return false;
        if (i == 3)
            return at == end;
        if (at == end || *at != ',')
            return false;
        ++at;
    }
    return false;
}

Error lineError(std::string_view name, size_t lineNumber, std::string_view why) {
    return Error{EINVAL, std::string(name) + ":" + std::to_string(lineNumber) + ": " + std::string(why)};
}

// One sample line after the header; `previous` is the time of the sample before, if any.
std::optional<Error> checkLine(std::string_view line, const double* previous, std::string_view name,
                               size_t lineNumber, AccelSample& sample) {
    if (!parseLine(line, sample))
        return lineError(name, lineNumber, "expected four numbers t,x,y,z");
    if (sample.t < 0.0 || (previous && sample.t < *previous))
        return lineError(name, lineNumber, "time goes back");
    if (previous && sample.t - *previous > kLongestGap)
        return lineError(name, lineNumber, "more than a day passes since the sample before");
    if (std::fabs(sample.x) > kLargestG || std::fabs(sample.y) > kLargestG || std::fabs(sample.z) > kLargestG)
        return lineError(name, lineNumber, "an acceleration beyond 16 g, more than a phone measures");
    return std::nullopt;
}

} // namespace

Expected<AccelRecording> AccelRecording::read(const std::string& path) {
    auto data = readFile(path);
    if (!data) {
        log("Could not read the accelerometer recording " + path + ": " + data.error().message);
        return data.error();
    }
    const auto& bytes = data.value();
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
}

Expected<AccelRecording> AccelRecording::parse(std::string_view text, std::string_view name) {
    AccelRecording recording;
    size_t lineNumber = 0;
    bool sawHeader = false;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        const std::string_view line = withoutCarriageReturn(text.substr(0, newline));
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        ++lineNumber;
        if (!sawHeader) {
            if (line != kHeader)
                return lineError(name, lineNumber, "expected the header \"t,x,y,z\"");
            sawHeader = true;
            continue;
        }
        AccelSample sample;
        const double* previous = recording.samples.empty() ? nullptr : &recording.samples.back().t;
        if (auto error = checkLine(line, previous, name, lineNumber, sample))
            return *error;
        recording.samples.push_back(sample);
    }
    if (!sawHeader)
        return lineError(name, 1, "empty recording, expected the header \"t,x,y,z\"");
    return recording;
}

std::string AccelRecording::toCSV() const {
    std::string out(kHeader);
    out += '\n';
    out.reserve(samples.size() * 40);
    for (const auto& s : samples) {
        // The shortest text that reads back as the same double: a recording survives a round
        // trip exactly, and a value of any size fits the buffer.
        char line[4 * 32];
        char* at = line;
        for (double value : {s.t, s.x, s.y, s.z}) {
            if (at != line)
                *at++ = ',';
            at = std::to_chars(at, line + sizeof line, value).ptr;
        }
        *at++ = '\n';
        out.append(line, at);
    }
    return out;
}

Expected<void> AccelRecording::write(const std::string& path) const {
    auto written = writeFileAtomically(path, toCSV());
    if (!written)
        log("Could not write the accelerometer recording " + path + ": " + written.error().message);
    return written;
}

Expected<AccelFile> AccelFile::open(const std::string& path) {
    AccelFile file;
    file.m_path = path;
    file.m_file.reset(std::fopen(path.c_str(), "rb"));
    if (!file.m_file) {
        const Error error{errno, path + ": " + std::strerror(errno)};
        log("Could not read the accelerometer recording " + error.message);
        return error;
    }
    file.m_buffer.resize(kBufferBytes);
    // The checking pass: every line as the replay will read it, nothing kept but the last time.
    file.rewind();
    std::string_view line;
    bool sawHeader = false;
    std::optional<double> previous;
    while (file.nextLine(line)) {
        if (!sawHeader) {
            if (line != kHeader)
                return lineError(path, file.m_line, "expected the header \"t,x,y,z\"");
            sawHeader = true;
            continue;
        }
        AccelSample sample;
        if (auto error = checkLine(line, previous ? &*previous : nullptr, path, file.m_line, sample))
            return *error;
        previous = sample.t;
        ++file.m_count;
    }
    if (std::ferror(file.m_file.get()))
        return Error{EIO, path + ": could not read the recording"};
    if (!sawHeader)
        return lineError(path, 1, "empty recording, expected the header \"t,x,y,z\"");
    file.m_duration = previous.value_or(0.0);
    file.rewind();
    return file;
}

void AccelFile::rewind() {
    std::rewind(m_file.get());
    m_begin = m_end = 0;
    m_eof = false;
    m_line = 0;
    m_previous = 0.0;
}

bool AccelFile::nextLine(std::string_view& line) {
    for (;;) {
        const char* start = m_buffer.data() + m_begin;
        if (const void* newline = std::memchr(start, '\n', m_end - m_begin)) {
            const size_t length = static_cast<size_t>(static_cast<const char*>(newline) - start);
            line = withoutCarriageReturn(std::string_view(start, length));
            m_begin += length + 1;
            ++m_line;
            return true;
        }
        if (m_eof) {
            if (m_begin == m_end)
                return false;
            // The last line has no line end.
            line = withoutCarriageReturn(std::string_view(start, m_end - m_begin));
            m_begin = m_end;
            ++m_line;
            return true;
        }
        // A line as long as the whole buffer is no sample: it goes out as it is and fails the check.
        if (m_begin == 0 && m_end == m_buffer.size()) {
            line = std::string_view(start, m_end);
            m_begin = m_end;
            ++m_line;
            return true;
        }
        // Keep the partial line.
        std::memmove(m_buffer.data(), start, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
        const size_t n = std::fread(m_buffer.data() + m_end, 1, m_buffer.size() - m_end, m_file.get());
        m_end += n;
        if (n == 0)
            m_eof = true;
    }
}

bool AccelFile::next(AccelSample& sample) {
    std::string_view line;
    if (m_line == 0 && !nextLine(line))
        return false;
    if (!nextLine(line))
        return false;
    const bool first = m_line == 2;
    if (checkLine(line, first ? nullptr : &m_previous, m_path, m_line, sample)) {
        log("Accelerometer: " + m_path + " changed after it was checked; the replay ends at line " +
            std::to_string(m_line));
        return false;
    }
    m_previous = sample.t;
    return true;
}

} // namespace platform
