// JSON parsing and writing on generated documents of 1 MB and 10 MB (nested objects, numbers,
// strings with escapes).

#include "sharing/json/JXJsonParser.h"
#include "sharing/json/JXJsonWriter.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A fixed-seed generator, so every run measures the same document.
class Generator {
public:
    // A linear congruential step; the unsigned product wraps modulo 2^64 by design. The low bits
    // of such a state repeat with short periods, so only the top 31 are returned, giving 0 to
    // 2,147,483,647.
    uint32_t next() {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(m_state >> 33);
    }
    // The result runs from 0 to bound - 1, so bound must not be 0.
    uint32_t below(uint32_t bound) { return next() % bound; }

private:
    uint64_t m_state = 20260101;
};

void appendText(Generator& random, std::string& out) {
    // The pieces are pasted into the document as they stand, so they must already be valid inside
    // a JSON string. A doubled backslash here leaves one in the text, for the parser to decode;
    // the piece with single backslashes puts the characters themselves there, unescaped. The
    // runner is a surrogate pair, two escapes for one character.
    static const char* const kPieces[] = {"Morning walk",     "5 km",
                                          "caf\\u00e9",       "line\\nbreak",
                                          "\\\"quoted\\\"",   "tab\\there",
                                          "path\\/to\\/file", "Gr\u00fc\u00dfe",
                                          "\\ud83c\\udfc3",   "plain words of a longer description"};
    out += '"';
    // The count, 1 to 4, is drawn once in the initialiser; drawn in the condition, it would change
    // on every pass.
    for (uint32_t i = 0, n = 1 + random.below(4); i < n; ++i) {
        if (i > 0)
            out += ' ';
        out += kPieces[random.below(std::size(kPieces))];
    }
    out += '"';
}

void appendNumber(Generator& random, std::string& out) {
    switch (random.below(4)) {
    case 0:
        out += std::to_string(random.below(100000));
        break;
    case 1:
        // The cast comes before the subtraction, which would wrap in unsigned arithmetic: a draw
        // of 5 gives -999995.
        out += std::to_string(static_cast<int>(random.below(2000000)) - 1000000);
        break;
    case 2:
        out += std::to_string(random.below(10000)) + "." + std::to_string(random.below(1000000));
        break;
    default:
        // Appended piece by piece: g++ 12 warns, wrongly, of overlapping copies in "-" + a temporary.
        out += '-';
        // The exponent runs from -10 to 9. Draws of 12, 5 and 7 give -12.5e-3.
        out += std::to_string(random.below(1000)) + "." + std::to_string(random.below(100)) + "e" +
               std::to_string(static_cast<int>(random.below(20)) - 10);
        break;
    }
}

void appendRecord(Generator& random, int id, std::string& out) {
    out += "{\"id\":" + std::to_string(id) + ",\"name\":";
    appendText(random, out);
    out += ",\"active\":";
    out += random.below(2) ? "true" : "false";
    out += ",\"steps\":[";
    for (uint32_t i = 0, n = 4 + random.below(12); i < n; ++i) {
        if (i > 0)
            out += ',';
        appendNumber(random, out);
    }
    out += "],\"place\":{\"lat\":";
    appendNumber(random, out);
    out += ",\"lon\":";
    appendNumber(random, out);
    out += ",\"note\":";
    appendText(random, out);
    out += ",\"extra\":null,\"laps\":[{\"n\":1,\"t\":";
    appendNumber(random, out);
    out += "},{\"n\":2,\"t\":";
    appendNumber(random, out);
    // Closes, in order, the second lap, the laps array, the place and the record.
    out += "}]}}";
}

// The size is a minimum: it is checked before each record, so the text overshoots by part of the
// last record and the closing brackets. Each call starts a new generator from the same seed, so
// the 10 MB document begins with the same records as the 1 MB one.
std::string makeDocument(size_t size) {
    Generator random;
    std::string out = "{\"version\":1,\"records\":[";
    for (int id = 0; out.size() < size; ++id) {
        if (id > 0)
            out += ",\n";
        appendRecord(random, id, out);
    }
    out += "]}";
    return out;
}

// The first call builds both documents, whichever is asked for, and does so before the caller's
// timed loop. An argument other than 1 gets the large one.
const std::string& document(int64_t megabytes) {
    static const std::string one = makeDocument(1 << 20);
    static const std::string ten = makeDocument(10 << 20);
    return megabytes == 1 ? one : ten;
}

platform::Value parsed(const std::string& text) {
    JXJsonParser parser;
    auto value = parser.objectWithString(text);
    if (!value) {
        std::fprintf(stderr, "bench_json: document does not parse: %s\n", value.error().message.c_str());
        std::abort();
    }
    return std::move(value).value();
}

void BM_ParseOurs(benchmark::State& state) {
    const std::string& text = document(state.range(0));
    JXJsonParser parser;
    for (auto _ : state) {
        // The result is destroyed at the end of each pass, so the time includes freeing the parsed
        // tree.
        auto value = parser.objectWithString(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_WriteOurs(benchmark::State& state) {
    const std::string& text = document(state.range(0));
    platform::Value value = parsed(text);
    JXJsonWriter writer;
    for (auto _ : state) {
        auto written = writer.stringWithObject(value);
        benchmark::DoNotOptimize(written);
    }
    // The rate counts the bytes of the source text, not of the written one, so it shares its
    // measure with BM_ParseOurs.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

} // namespace

BENCHMARK(BM_ParseOurs)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteOurs)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
