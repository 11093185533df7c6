#include "platform/device/sensors/AccelRecording.h"

#include "platform/device/sensors/DecimalScan.h"
#include "platform/foundation/FileIO.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

constexpr std::string_view kHeader = "t,x,y,z";
// A phone's accelerometer measures a few g at most; beyond this a value is not a measurement.
constexpr double kLargestG = 16.0;
// Samples further apart than a day are not one recording.
constexpr double kLongestGap = 86400.0;
// A replay runs through every virtual second up to the last sample, so a tiny file with one far-off
// time would replay for ever.
constexpr double kLongestSpan = 7 * 86400.0;
// The longest line a reader looks for; its buffer starts smaller and grows to this only for a line
// that does not fit, so the many short pieces of a small file cost little.
constexpr size_t kBufferBytes = 1 << 20;
constexpr size_t kFirstBufferBytes = 1 << 16;
// The checking pass gives each thread at least this much of the file: below it, starting a
// thread costs more than it saves.
constexpr uint64_t kSmallestRange = 4 << 20;
constexpr size_t kMostRanges = 8;
// The replay's reader parses this many samples at a time, and runs at most this many blocks
// ahead of the player.
constexpr size_t kBlockSamples = 4096;
constexpr size_t kBlocksAhead = 3;
constexpr uint64_t kToTheEnd = UINT64_MAX;

// An accelerometer gives from about one sample a second to a thousand; a recording whose samples
// lie further apart or closer together has its times in another unit (milliseconds, say). The rate
// is judged from the spacing of the first samples, once there are enough of them to tell.
constexpr double kLongestSpacing = 1.0;
constexpr double kShortestSpacing = 0.001;
constexpr size_t kFewestSpacings = 100;
constexpr size_t kMostSpacings = 1000;
constexpr std::pair<double, const char*> kSmallerUnits[] = {
    {1e3, "milliseconds"}, {1e6, "microseconds"}, {1e9, "nanoseconds"}};

constexpr std::string_view kNotFourNumbers = "expected four numbers t,x,y,z";
constexpr std::string_view kTimeGoesBack = "time goes back";
constexpr std::string_view kLongGap = "more than a day passes since the sample before";
constexpr std::string_view kLateStart = "the first sample comes more than a day after the start";
constexpr std::string_view kTooLong =
    "a time more than a week after the start; a recording lasts at most a week";
constexpr std::string_view kBeyondLargestG = "an acceleration beyond 16 g, more than a phone measures";
constexpr std::string_view kNoHeader = "expected the header \"t,x,y,z\"";
constexpr std::string_view kEmpty = "empty recording, expected the header \"t,x,y,z\"";

std::string_view withoutCarriageReturn(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// Some editors start a UTF-8 file with a byte-order mark; it is no part of the header.
std::string_view headerWithoutByteOrderMark(std::string_view line) {
    if (line.starts_with("\xEF\xBB\xBF"))
        line.remove_prefix(3);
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

// Why a line is not four numbers. A number beyond a double's range (1e-400) reads as a number to
// whoever wrote it, so it is named.
std::string notFourNumbers(std::string_view line) {
    constexpr size_t kLongestShown = 40;
    for (size_t start = 0, field = 0; start <= line.size() && field < 4; ++field) {
        const size_t comma = std::min(line.find(',', start), line.size());
        const std::string_view text = line.substr(start, comma - start);
        double value = 0.0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc::result_out_of_range && end == text.data() + text.size()) {
            const bool small = std::strtod(std::string(text).c_str(), nullptr) == 0.0;
            const std::string shown = text.size() > kLongestShown
                                          ? std::string(text.substr(0, kLongestShown)) + "..."
                                          : std::string(text);
            return "the number " + shown + " is out of range (" +
                   (small ? "too close to zero" : "too large") + "); " + std::string(kNotFourNumbers);
        }
        start = comma + 1;
    }
    return std::string(kNotFourNumbers);
}

// A line's fault as the message gives it.
std::string describeFault(std::string_view why, std::string_view line) {
    return why == kNotFourNumbers ? notFourNumbers(line) : std::string(why);
}

Error lineError(std::string_view name, size_t lineNumber, std::string_view why) {
    return Error{EINVAL, std::string(name) + ":" + std::to_string(lineNumber) + ": " + std::string(why)};
}

// What is wrong with a read sample, or nothing; `previous` is the time of the sample before, none
// for the first sample, which follows the start of the recording at time 0.
std::string_view judgeSample(const AccelSample& sample, const double* previous) {
    if (sample.t < 0.0 || (previous && sample.t < *previous))
        return kTimeGoesBack;
    if (sample.t - (previous ? *previous : 0.0) > kLongestGap)
        return previous ? kLongGap : kLateStart;
    if (sample.t > kLongestSpan)
        return kTooLong;
    if (std::fabs(sample.x) > kLargestG || std::fabs(sample.y) > kLargestG || std::fabs(sample.z) > kLargestG)
        return kBeyondLargestG;
    return {};
}

// What is wrong with one sample line after the header, or nothing.
std::string_view checkLine(std::string_view line, const double* previous, AccelSample& sample) {
    if (!parseLine(line, sample))
        return kNotFourNumbers;
    return judgeSample(sample, previous);
}

// The times between the first samples, and whether they come at a rate an accelerometer gives.
class Spacing {
public:
    void add(double gap) {
        if (m_gaps.size() < kMostSpacings)
            m_gaps.push_back(gap);
    }
    // The error that the rate is none an accelerometer gives, or nothing.
    std::optional<Error> judge(std::string_view name) const {
        if (m_gaps.size() < kFewestSpacings)
            return std::nullopt;
        std::vector<double> gaps = m_gaps;
        const auto middle = gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2);
        std::nth_element(gaps.begin(), middle, gaps.end());
        const double median = *middle;
        if (median >= kShortestSpacing && median <= kLongestSpacing)
            return std::nullopt;
        char found[96];
        if (median > 0.0)
            std::snprintf(found, sizeof found, "the samples are %.4g s apart (%.4g a second)", median,
                          1.0 / median);
        else
            std::snprintf(found, sizeof found, "most samples have the time of the sample before");
        // Milliseconds read as seconds make an ordinary rate a thousand times too slow, and so on.
        std::string unit;
        for (const auto& [factor, unitName] : kSmallerUnits)
            if (unit.empty() && median >= factor * kShortestSpacing && median <= factor * kLongestSpacing)
                unit = std::string("; t is in seconds, not ") + unitName;
        return Error{EINVAL, std::string(name) + ": " + found +
                                 ", where an accelerometer gives 1 to 1000 samples a second" + unit};
    }

private:
    std::vector<double> m_gaps;
};

// A fault of time: times in another unit than seconds soon pass a day's gap or a week, long
// before a hundred samples have told the rate.
bool isFaultOfTime(std::string_view why) {
    return why == kLongGap || why == kLateStart || why == kTooLong;
}

// The spacing of the first samples, read on past any fault of time, up to the first line that is
// not a sample or goes back in time. `next` gives the lines after the header.
template <typename NextLine> Spacing spacingOfTheFirstSamples(NextLine& next) {
    Spacing spacing;
    std::string_view line;
    std::optional<double> previous;
    for (size_t gaps = 0; gaps < kMostSpacings && next(line);) {
        AccelSample sample;
        if (!parseLine(line, sample) || sample.t < previous.value_or(sample.t))
            break;
        if (previous) {
            spacing.add(sample.t - *previous);
            ++gaps;
        }
        previous = sample.t;
    }
    return spacing;
}

// A line's fault, unless it is one of time and the first samples tell that the times are in
// another unit: that says more than where they first pass a limit.
template <typename NextLine>
Error faultOfLine(std::string_view name, size_t lineNumber, std::string_view why, NextLine&& firstLines) {
    if (isFaultOfTime(why))
        if (auto wrongRate = spacingOfTheFirstSamples(firstLines).judge(name))
            return *wrongRate;
    return lineError(name, lineNumber, why);
}

Error readError(const std::string& path) {
    return Error{EIO, path + ": could not read the recording"};
}

// The lines of the bytes [begin, stop) of a file, through one buffer read with pread, so readers
// of one file at different places never share an offset. From any line start the lines come out
// the same whoever reads them: a line ends at its line end (a carriage return before it is not
// part of it) or at the end of the file, and a line as long as the whole buffer goes out as it
// is, the rest of it making the next line.
class LineReader {
public:
    // The buffer is not cleared: only the bytes read into it are ever looked at.
    LineReader(int fd, uint64_t begin, uint64_t stop)
        : m_fd(fd), m_offset(begin), m_stop(stop), m_buffer(new char[kFirstBufferBytes]) {}

    // False at the end, or when the file could not be read (failed()).
    bool next(std::string_view& line) {
        for (;;) {
            const char* start = m_buffer.get() + m_begin;
            if (const void* newline = std::memchr(start, '\n', m_end - m_begin)) {
                const size_t length = static_cast<size_t>(static_cast<const char*>(newline) - start);
                line = withoutCarriageReturn(std::string_view(start, length));
                m_begin += length + 1;
                return true;
            }
            if (m_eof) {
                if (m_begin == m_end)
                    return false;
                // The last line has no line end.
                line = withoutCarriageReturn(std::string_view(start, m_end - m_begin));
                m_begin = m_end;
                return true;
            }
            // A line as long as the whole buffer is no sample: it goes out as it is and fails the check.
            // Below the longest, the buffer grows instead: lines come out as from a buffer of the
            // longest size.
            if (m_begin == 0 && m_end == m_capacity) {
                if (m_capacity == kBufferBytes) {
                    line = std::string_view(start, m_end);
                    m_begin = m_end;
                    return true;
                }
                m_capacity = std::min(2 * m_capacity, kBufferBytes);
                std::unique_ptr<char[]> larger(new char[m_capacity]);
                std::memcpy(larger.get(), m_buffer.get(), m_end);
                m_buffer = std::move(larger);
                start = m_buffer.get();
            }
            // Keep the partial line.
            std::memmove(m_buffer.get(), start, m_end - m_begin);
            m_end -= m_begin;
            m_begin = 0;
            if (!fill())
                return false;
        }
    }

    bool failed() const { return m_failed; }

private:
    // Reads what fits after the kept bytes; false on a read error.
    bool fill() {
        const uint64_t room = m_capacity - m_end;
        const size_t want = static_cast<size_t>(std::min(room, m_stop - m_offset));
        ssize_t n = 0;
        if (want > 0) {
            do
                n = ::pread(m_fd, m_buffer.get() + m_end, want, static_cast<off_t>(m_offset));
            while (n < 0 && errno == EINTR);
        }
        if (n < 0) {
            m_failed = true;
            return false;
        }
        m_end += static_cast<size_t>(n);
        m_offset += static_cast<uint64_t>(n);
        if (n == 0)
            m_eof = true;
        return true;
    }

    int m_fd;
    uint64_t m_offset;
    uint64_t m_stop;
    std::unique_ptr<char[]> m_buffer;
    size_t m_capacity = kFirstBufferBytes;
    size_t m_begin = 0; // unread bytes of m_buffer: [m_begin, m_end)
    size_t m_end = 0;
    bool m_eof = false;
    bool m_failed = false;
};

// What one thread of the checking pass found in its piece of the file. Its first sample's time is
// judged only when the pieces are put together, against the last time of the pieces before.
struct RangeCheck {
    size_t lines = 0;
    size_t samples = 0;
    bool hasFirst = false;
    AccelSample first;
    size_t firstLine = 0; // counted from the piece's start, from 1
    double last = 0.0;
    std::string why; // the piece's own first fault, at whyLine
    size_t whyLine = 0;
    bool readFailed = false;
    Spacing spacing; // the first piece's only
};

// The pieces' first faults: a piece stops early once a piece before it has one of its own.
class Faults {
public:
    void found(size_t range) {
        size_t first = m_first.load(std::memory_order_relaxed);
        while (range < first && !m_first.compare_exchange_weak(first, range, std::memory_order_relaxed)) {
        }
    }
    bool before(size_t range) const { return m_first.load(std::memory_order_relaxed) < range; }

private:
    std::atomic<size_t> m_first{SIZE_MAX};
};

void checkRange(int fd, uint64_t begin, uint64_t stop, size_t range, Faults& faults, RangeCheck& check) {
    LineReader reader(fd, begin, stop);
    std::string_view line;
    double previous = 0.0;
    while (reader.next(line)) {
        ++check.lines;
        if (range == 0 && check.lines == 1) {
            if (headerWithoutByteOrderMark(line) != kHeader) {
                check.why = kNoHeader;
                check.whyLine = 1;
                faults.found(range);
                return;
            }
            continue;
        }
        AccelSample sample;
        std::string_view why;
        if (!check.hasFirst) {
            if (!parseLine(line, sample))
                why = kNotFourNumbers;
            check.hasFirst = why.empty();
            check.first = sample;
            check.firstLine = check.lines;
        } else {
            why = checkLine(line, &previous, sample);
            if (range == 0 && why.empty())
                check.spacing.add(sample.t - previous);
        }
        if (!why.empty()) {
            check.why = describeFault(why, line);
            check.whyLine = check.lines;
            faults.found(range);
            return;
        }
        previous = sample.t;
        ++check.samples;
        if ((check.lines & 0xfff) == 0 && faults.before(range))
            return;
    }
    check.last = previous;
    check.readFailed = reader.failed();
    if (check.readFailed)
        faults.found(range);
}

// The start of the first line at or after `offset`: the file's start or just after a line end.
// The end of the file when no line starts there.
uint64_t lineStartFrom(int fd, uint64_t offset, uint64_t size) {
    if (offset == 0)
        return 0;
    char chunk[1 << 14];
    for (uint64_t at = offset - 1; at < size;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, size - at));
        ssize_t n;
        do
            n = ::pread(fd, chunk, want, static_cast<off_t>(at));
        while (n < 0 && errno == EINTR);
        if (n <= 0)
            return size; // the piece's own reading meets the fault
        if (const void* newline = std::memchr(chunk, '\n', static_cast<size_t>(n)))
            return at + static_cast<uint64_t>(static_cast<const char*>(newline) - chunk) + 1;
        at += static_cast<uint64_t>(n);
    }
    return size;
}

size_t rangesFor(uint64_t size) {
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMostRanges);
    return static_cast<size_t>(std::clamp<uint64_t>(size / kSmallestRange, 1, threads));
}

} // namespace

namespace {

// The lines of a text after its first (the header), each without its line end.
struct TextLines {
    std::string_view rest;
    bool headerRead = false;
    bool operator()(std::string_view& line) {
        while (!rest.empty()) {
            const size_t newline = rest.find('\n');
            line = withoutCarriageReturn(rest.substr(0, newline));
            rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
            if (std::exchange(headerRead, true))
                return true;
        }
        return false;
    }
};

// The lines of a file after its first, read only when asked for.
struct FileLines {
    int fd;
    std::unique_ptr<LineReader> reader = nullptr;
    bool operator()(std::string_view& line) {
        if (!reader) {
            reader = std::make_unique<LineReader>(fd, 0, kToTheEnd);
            if (!reader->next(line))
                return false;
        }
        return reader->next(line);
    }
};

} // namespace

Expected<AccelRecording> AccelRecording::read(const std::string& path) {
    auto data = readFile(path);
    if (!data) {
        warn("Could not read the accelerometer recording " + path + ": " + data.error().message);
        return data.error();
    }
    const auto& bytes = data.value();
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
}

Expected<AccelRecording> AccelRecording::parse(std::string_view text, std::string_view name) {
    const std::string_view whole = text;
    AccelRecording recording;
    Spacing spacing;
    size_t lineNumber = 0;
    bool sawHeader = false;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        const std::string_view line = withoutCarriageReturn(text.substr(0, newline));
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        ++lineNumber;
        if (!sawHeader) {
            if (headerWithoutByteOrderMark(line) != kHeader)
                return lineError(name, lineNumber, kNoHeader);
            sawHeader = true;
            continue;
        }
        AccelSample sample;
        const double* previous = recording.samples.empty() ? nullptr : &recording.samples.back().t;
        if (const std::string_view why = checkLine(line, previous, sample); !why.empty())
            return faultOfLine(name, lineNumber, describeFault(why, line), TextLines{whole});
        if (previous)
            spacing.add(sample.t - *previous);
        recording.samples.push_back(sample);
    }
    if (!sawHeader)
        return lineError(name, 1, kEmpty);
    if (auto wrongRate = spacing.judge(name))
        return *wrongRate;
    return recording;
}

std::string AccelRecording::toCSV(std::optional<int> decimals) const {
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
            char* const start = at;
            std::to_chars_result fixed{nullptr, std::errc::value_too_large};
            if (decimals)
                fixed = std::to_chars(start, start + 31, value, std::chars_format::fixed, *decimals);
            at = fixed.ec == std::errc() ? fixed.ptr : std::to_chars(start, line + sizeof line, value).ptr;
        }
        *at++ = '\n';
        out.append(line, at);
    }
    return out;
}

Expected<void> AccelRecording::write(const std::string& path, std::optional<int> decimals) const {
    return writeOutputFile(path, toCSV(decimals));
}

// The file and the reader thread that parses its samples ahead of the player, a few blocks at a
// time. The reader stops at the end, at a line that no longer reads as it did when checked, or when
// asked; blocks handed back by the player are filled again, so memory stays at a few blocks.
struct AccelFile::Replay {
    std::string path;
    int fd = -1;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<AccelSample>> ready;
    std::vector<std::vector<AccelSample>> spare;
    bool stopping = false;
    bool finished = false;
    size_t changedLine = 0; // the line that did not read as checked, 0 if none
    bool readFailed = false;
    std::thread reader;

    ~Replay() {
        stop();
        if (fd >= 0)
            ::close(fd);
    }

    void start() {
        if (reader.joinable())
            return;
        reader = std::thread([this] { read(); });
    }

    // Stops the reader and takes back its blocks, for a new start from the first sample.
    void stop() {
        if (!reader.joinable())
            return;
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        reader.join();
        std::lock_guard lock(mutex);
        for (auto& block : ready)
            spare.push_back(std::move(block));
        ready.clear();
        stopping = finished = readFailed = false;
        changedLine = 0;
    }

    std::vector<AccelSample> emptyBlock() {
        std::vector<AccelSample> block;
        {
            std::lock_guard lock(mutex);
            if (!spare.empty()) {
                block = std::move(spare.back());
                spare.pop_back();
            }
        }
        block.clear();
        block.reserve(kBlockSamples);
        return block;
    }

    // False when the reader is to stop.
    bool deliver(std::vector<AccelSample>& block) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return stopping || ready.size() < kBlocksAhead; });
        if (stopping)
            return false;
        ready.push_back(std::move(block));
        lock.unlock();
        changed.notify_all();
        return true;
    }

    void read() {
        LineReader lines(fd, 0, kToTheEnd);
        std::string_view line;
        size_t lineNumber = 0;
        size_t changedAt = 0;
        std::vector<AccelSample> block = emptyBlock();
        double previous = 0.0;
        // The header was checked; it is passed over.
        if (lines.next(line)) {
            lineNumber = 1;
            while (lines.next(line)) {
                ++lineNumber;
                AccelSample sample;
                if (!checkLine(line, lineNumber == 2 ? nullptr : &previous, sample).empty()) {
                    changedAt = lineNumber;
                    break;
                }
                previous = sample.t;
                block.push_back(sample);
                if (block.size() == kBlockSamples) {
                    if (!deliver(block))
                        return;
                    block = emptyBlock();
                }
            }
        }
        if (!block.empty() && !deliver(block))
            return;
        {
            std::lock_guard lock(mutex);
            finished = true;
            changedLine = changedAt;
            readFailed = lines.failed();
        }
        changed.notify_all();
    }
};

AccelFile::AccelFile() = default;
AccelFile::AccelFile(AccelFile&&) noexcept = default;
AccelFile& AccelFile::operator=(AccelFile&&) noexcept = default;
AccelFile::~AccelFile() = default;

Expected<AccelFile> AccelFile::open(const std::string& path) {
    return open(path, 0);
}

Expected<AccelFile> AccelFile::open(const std::string& path, size_t ranges) {
    AccelFile file;
    file.m_replay = std::make_unique<Replay>();
    file.m_replay->path = path;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        const Error error{errno, path + ": " + std::strerror(errno)};
        if (fd >= 0)
            ::close(fd);
        warn("Could not read the accelerometer recording " + error.message);
        return error;
    }
    file.m_replay->fd = fd;
    const uint64_t size = S_ISREG(status.st_mode) ? static_cast<uint64_t>(status.st_size) : 0;
    if (ranges == 0 || size == 0)
        ranges = size == 0 ? 1 : rangesFor(size);
    // The checking pass: every line as the replay will read it, nothing kept but the last times,
    // the file cut into pieces at line starts and each piece checked by a thread of its own.
    std::vector<uint64_t> starts{0};
    for (size_t i = 1; i < ranges; ++i)
        starts.push_back(std::max(
            starts.back(),
            lineStartFrom(fd, std::max<uint64_t>(1, size / ranges * i + size % ranges * i / ranges), size)));
    std::vector<RangeCheck> checks(starts.size());
    Faults faults;
    {
        std::vector<std::thread> threads;
        for (size_t i = 1; i < starts.size(); ++i) {
            const uint64_t stop = i + 1 < starts.size() ? starts[i + 1] : kToTheEnd;
            if (starts[i] == std::min(stop, size))
                continue; // nothing of the file starts a line in this piece
            threads.emplace_back(checkRange, fd, starts[i], stop, i, std::ref(faults), std::ref(checks[i]));
        }
        checkRange(fd, 0, starts.size() > 1 ? starts[1] : kToTheEnd, 0, faults, checks[0]);
        for (auto& thread : threads)
            thread.join();
    }
    // The pieces in file order: the first fault of the file is the first fault of the first piece
    // that has one, its line counted from the lines of the pieces before.
    size_t linesBefore = 0;
    std::optional<double> previous;
    for (const RangeCheck& check : checks) {
        if (check.hasFirst) {
            if (const std::string_view why = judgeSample(check.first, previous ? &*previous : nullptr);
                !why.empty())
                return faultOfLine(path, linesBefore + check.firstLine, why, FileLines{fd});
        }
        if (!check.why.empty())
            return faultOfLine(path, linesBefore + check.whyLine, check.why, FileLines{fd});
        if (check.readFailed)
            return readError(path);
        if (check.hasFirst)
            previous = check.last;
        linesBefore += check.lines;
        file.m_count += check.samples;
    }
    if (checks.front().lines == 0)
        return lineError(path, 1, kEmpty);
    if (auto wrongRate = checks.front().spacing.judge(path))
        return *wrongRate;
    file.m_duration = previous.value_or(0.0);
    return file;
}

void AccelFile::rewind() {
    if (m_replay)
        m_replay->stop();
    m_block.clear();
    m_taken = 0;
    m_ended = false;
}

bool AccelFile::next(AccelSample& sample) {
    if (m_taken < m_block.size()) {
        sample = m_block[m_taken++];
        return true;
    }
    if (!m_replay || m_ended)
        return false;
    Replay& replay = *m_replay;
    replay.start();
    size_t changedLine = 0;
    bool readFailed = false;
    {
        std::unique_lock lock(replay.mutex);
        if (m_block.capacity() > 0)
            replay.spare.push_back(std::move(m_block));
        m_block.clear();
        m_taken = 0;
        replay.changed.wait(lock, [&replay] { return !replay.ready.empty() || replay.finished; });
        if (!replay.ready.empty()) {
            m_block = std::move(replay.ready.front());
            replay.ready.pop_front();
        } else {
            m_ended = true;
            changedLine = replay.changedLine;
            readFailed = replay.readFailed;
        }
    }
    replay.changed.notify_all();
    if (changedLine != 0)
        warn("Accelerometer: " + replay.path + " changed after it was checked; the replay ends at line " +
             std::to_string(changedLine));
    if (readFailed)
        warn("Accelerometer: could not read " + replay.path + "; the replay ends there");
    if (m_ended)
        return false;
    sample = m_block[m_taken++];
    return true;
}

} // namespace platform
