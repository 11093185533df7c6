#include "engine/run/RunCommand.h"
#include "platform/device/tools/AccelGenerator.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/media/PlaybackLog.h"
#include "tests/engine/shell/ShellTest.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sndfile.h>
#include <vector>

namespace {

using Kind = platform::AccelGenerator::Kind;

class SpeakerRunTest : public ShellTest {
protected:
    struct Heard {
        sf_count_t frames = 0;
        std::vector<sf_count_t> onsets; // the first frame of each sound after a stretch of silence
    };

    static Heard listen(const std::string& path) {
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        if (!file)
            return {};
        std::vector<float> samples(static_cast<size_t>(info.frames));
        sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
        Heard heard{info.frames, {}};
        const sf_count_t quiet = info.samplerate / 20;
        sf_count_t lastSound = -quiet;
        for (sf_count_t f = 0; f < info.frames; ++f) {
            if (samples[static_cast<size_t>(f)] == 0.0f)
                continue;
            if (f - lastSound >= quiet)
                heard.onsets.push_back(f);
            lastSound = f;
        }
        return heard;
    }

    // `clock` to the time `seconds` from now as the test's zone writes it (after a `zone` east,
    // the line sets the clock further back by that zone's lead).
    static std::string clockLine(double seconds) {
        const auto c = platform::Calendar::components(platform::now().addingTimeInterval(seconds));
        char line[64];
        std::snprintf(line, sizeof line, "clock %04d-%02d-%02d %02d:%02d:%02d\n", c.year, c.month, c.day,
                      c.hour, c.minute, c.second);
        return line;
    }

    Heard run(const std::string& name, const std::string& change) {
        const std::string script = m_root + "/" + name + ".script";
        std::ofstream(script) << "wait 5\n" << change << "wait 5\ntap pacerButton\nwait 1\n";
        RunCommand::Options options{m_root + "/" + name + "-home", m_recording};
        options.script = script;
        options.speaker = m_root + "/" + name + ".wav";
        auto totals = RunCommand::run(options);
        EXPECT_TRUE(totals.ok()) << totals.error().message;
        return totals.ok() ? listen(*options.speaker) : Heard{};
    }

    std::string m_recording;
};

// The speaker's file is a record of the run's own time: as long as the recording, each sound at
// its offset in the run, whatever a script's `clock` or `zone` says (the tap's click, 10 s in).
TEST_F(SpeakerRunTest, theFileFollowsTheRunsOwnTimeWhateverTheClockOrZoneSays) {
    platform::AccelGenerator generator(3);
    generator.add({Kind::walk, 110.0, 20.0});
    m_recording = m_root + "/walk.csv";
    ASSERT_TRUE(generator.recording().write(m_recording).ok());
    const double seconds = generator.recording().duration();

    platform::PlaybackLog::clear();
    const Heard plain = run("plain", "");
    ASSERT_EQ(platform::PlaybackLog::count("click.caf"), 1u);
    EXPECT_NEAR(double(plain.frames) / 44100.0, seconds, 0.1);
    ASSERT_FALSE(plain.onsets.empty());
    EXPECT_NEAR(double(plain.onsets.back()) / 44100.0, 10.0, 0.1) << "the tap's click";

    struct Case {
        const char* name;
        const char* zone;  // a `zone` 5 s into the run, or none
        double clockMoved; // then a `clock` this far from the run's time, or none (0)
    };
    const Case cases[] = {
        {"clock 20 minutes ahead", nullptr, 1200.0},
        {"clock an hour back", nullptr, -3600.0},
        {"clock a day back", nullptr, -86400.0},
        {"zone east", "Asia/Tehran", 0.0},
        {"zone east, then the clock back", "Pacific/Chatham", -7200.0},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A script's zone stays in force in the process after its run.
        ScopedTimeZone zone(std::getenv("TZ") ? std::getenv("TZ") : "UTC");
        std::string change = c.zone ? std::string("zone ") + c.zone + "\n" : "";
        if (c.clockMoved != 0.0)
            change += clockLine(5.0 + c.clockMoved);
        const Heard heard = run("case" + std::to_string(++i), change);
        EXPECT_EQ(heard.frames, plain.frames);
        EXPECT_EQ(heard.onsets, plain.onsets);
    }
}

} // namespace
