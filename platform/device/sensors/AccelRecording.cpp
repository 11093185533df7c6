#include "platform/device/sensors/AccelRecording.h"

#include "platform/foundation/FileIO.h"
#include "platform/foundation/Log.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace platform {

namespace {

constexpr std::string_view kHeader = "t,x,y,z";

std::string_view withoutCarriageReturn(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

bool parseNumber(std::string_view field, double& out) {
    if (field.empty())
        return false;
    const char* end = field.data() + field.size();
    auto [ptr, ec] = std::from_chars(field.data(), end, out);
    return ec == std::errc() && ptr == end && std::isfinite(out);
}

bool parseLine(std::string_view line, AccelSample& sample) {
    std::array<double*, 4> fields{&sample.t, &sample.x, &sample.y, &sample.z};
    for (size_t i = 0; i < fields.size(); ++i) {
        const size_t comma = line.find(',');
        const bool last = i + 1 == fields.size();
        if (last != (comma == std::string_view::npos))
            return false;
        if (!parseNumber(line.substr(0, comma), *fields[i]))
            return false;
        line = last ? std::string_view() : line.substr(comma + 1);
    }
    return true;
}

Error lineError(std::string_view name, size_t lineNumber, std::string_view why) {
    return Error{EINVAL, std::string(name) + ":" + std::to_string(lineNumber) + ": " + std::string(why)};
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
        if (!parseLine(line, sample))
            return lineError(name, lineNumber, "expected four numbers t,x,y,z");
        if (sample.t < 0.0 || (!recording.samples.empty() && sample.t < recording.samples.back().t))
            return lineError(name, lineNumber, "time goes back");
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

} // namespace platform
