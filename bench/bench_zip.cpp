// Zips a year of day files (365 binary keyed archives of about 50 kB, with per-minute step counts
// and floating-point distances and times) with ZipBox and with `zip -9 -r`, in one run; and a year
// of short days (half an hour of minutes each, about 1 kB), where compressing takes little and
// the central directory, rewritten after every entry, weighs the most; and those short days with
// the run's journal open.
// Counters: the archive's size in bytes; compare the benchmarks' times and sizes.

#include "platform/foundation/FileJournal.h"
#include "platform/foundation/PropertyList.h"
#include "sharing/zip/ZPFileArchive.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Random {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
    double unit() { return next() / 4294967296.0; }
};

// One day as the platform's keyed archiver lays it out: "$objects" holds the values, "$top" the root.
std::vector<char> dayFile(int day, int minutes) {
    using namespace platform;
    Random random{static_cast<uint64_t>(day) * 7919 + 17};
    Array objects;
    objects.emplace_back("$null");
    const double midnight = 788918400.0 + day * 86400.0; // 2026-01-01 plus the day, since 2001
    double distance = 0;
    for (int minute = 0; minute < minutes; ++minute) {
        bool awake = minutes < 1440 || (minute > 420 && minute < 1380);
        int64_t steps = awake && random.next() % 3 ? random.next() % 140 : 0;
        distance += steps * (0.7 + random.unit() * 0.1);
        Dictionary minuteRecord;
        minuteRecord["steps"] = steps;
        minuteRecord["time"] = midnight + minute * 60.0 + random.unit();
        minuteRecord["distance"] = distance;
        objects.emplace_back(std::move(minuteRecord));
    }
    Dictionary top;
    top["root"] = Uid{1};
    Dictionary root;
    root["$archiver"] = "NSKeyedArchiver";
    root["$version"] = 100000;
    root["$top"] = std::move(top);
    root["$objects"] = std::move(objects);
    Data bytes = serializePropertyList(root, PropertyListFormat::Binary).value();
    return std::vector<char>(bytes.begin(), bytes.end());
}

struct Year {
    fs::path folder;
    std::vector<std::string> files;
    uint64_t totalBytes = 0;

    explicit Year(int minutes) {
        folder = fs::temp_directory_path() /
                 ("bench_zip." + std::to_string(::getpid()) + "." + std::to_string(minutes));
        fs::create_directories(folder / "days");
        for (int day = 0; day < 365; ++day) {
            char name[64];
            std::snprintf(name, sizeof name, "2026-%03d.day-archive", day + 1);
            std::vector<char> bytes = dayFile(day, minutes);
            std::ofstream(folder / "days" / name, std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            files.push_back((folder / "days" / name).string());
            totalBytes += bytes.size();
        }
    }
    ~Year() {
        std::error_code error;
        fs::remove_all(folder, error);
    }
};

Year& year() {
    static Year shared(1440);
    return shared;
}

Year& yearOfShortDays() {
    static Year shared(30);
    return shared;
}

void zipYear(benchmark::State& state, Year& days) {
    std::string archivePath = (days.folder / "zipbox.kztw").string();
    for (auto _ : state) {
        fs::remove(archivePath);
        auto archive = ZPFileArchive::archiveWithArchivePath(archivePath);
        for (const auto& file : days.files)
            if (archive->deflateFile(file, (days.folder / "days").string(), false) != 1) {
                state.SkipWithError("could not write the archive");
                break;
            }
    }
    state.counters["archive_bytes"] = static_cast<double>(fs::file_size(archivePath));
    state.counters["input_bytes"] = static_cast<double>(days.totalBytes);
}

void BM_ZipBoxYearOfDays(benchmark::State& state) {
    zipYear(state, year());
}
BENCHMARK(BM_ZipBoxYearOfDays)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_ZipBoxYearOfShortDays(benchmark::State& state) {
    zipYear(state, yearOfShortDays());
}
BENCHMARK(BM_ZipBoxYearOfShortDays)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The short days again with a journal open, as the program keeps one for every run: what the
// archive's writer leaves in the file is recorded and flushed to disk each time it lets go of it.
void BM_ZipBoxYearOfShortDaysJournaled(benchmark::State& state) {
    Year& days = yearOfShortDays();
    if (!platform::openJournal((days.folder / "journal").string())) {
        state.SkipWithError("could not open the journal");
        return;
    }
    zipYear(state, days);
    platform::closeJournal();
}
BENCHMARK(BM_ZipBoxYearOfShortDaysJournaled)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_ZipCommandYearOfDays(benchmark::State& state) {
    Year& days = year();
    fs::path archivePath = days.folder / "zip.zip";
    std::string command =
        "cd '" + (days.folder / "days").string() + "' && zip -9 -r -q '" + archivePath.string() + "' .";
    for (auto _ : state) {
        fs::remove(archivePath);
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("zip failed");
    }
    state.counters["archive_bytes"] = static_cast<double>(fs::file_size(archivePath));
    state.counters["input_bytes"] = static_cast<double>(days.totalBytes);
}
BENCHMARK(BM_ZipCommandYearOfDays)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace
