// The run command around the booted application: a person starts the meter with its countdown
// while a walk plays, and the last screen is written as a picture and as text.

#include "engine/run/RunCommand.h"
#include "platform/device/tools/AccelGenerator.h"
#include "platform/graphics/Image.h"
#include "tests/engine/shell/ShellTest.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

class MeterRunTest : public ShellTest {
protected:
    std::string walk() {
        platform::AccelGenerator generator(7);
        generator.add({platform::AccelGenerator::Kind::walk, 110.0, 90.0});
        const std::string path = m_root + "/walk.csv";
        EXPECT_TRUE(generator.recording().write(path).ok());
        return path;
    }
};

TEST_F(MeterRunTest, startingWithTheCountdownAndWritingTheMeter) {
    const std::string recording = walk();
    RunCommand::Options plain{m_root + "/plain-home", recording};
    auto counted = RunCommand::run(plain);
    ASSERT_TRUE(counted.ok()) << counted.error().message;
    resetProcess();
    AppDelegate::registerClass();

    RunCommand::Options options{m_root + "/run-home", recording};
    options.script = ZZ_SOURCE_DIR "/samples/start-meter.script";
    options.screenshot = m_root + "/meter.png";
    auto totals = RunCommand::run(options);
    ASSERT_TRUE(totals.ok()) << totals.error().message;

    // The pause and the five seconds of countdown hold some of the walk's steps off.
    EXPECT_LT(totals->days.front().steps, counted->days.front().steps);
    EXPECT_GT(totals->days.front().steps, counted->days.front().steps - 20);
    EXPECT_NE(totals->screen.find("title=\"STOP\""), std::string::npos);
    EXPECT_NE(totals->screen.find("text=\"" + std::to_string(totals->days.front().steps) + "\""),
              std::string::npos);

    auto picture = platform::Image::fromFile(m_root + "/meter.png");
    ASSERT_TRUE(picture.ok());
    EXPECT_EQ((*picture)->size().width, 640);
    EXPECT_EQ((*picture)->size().height, 960);
    std::ostringstream text;
    text << std::ifstream(m_root + "/meter.txt").rdbuf();
    EXPECT_EQ(text.str(), totals->screen);
    EXPECT_NE(RunCommand::report(*totals).find("Screenshot:  " + m_root + "/meter.png"), std::string::npos);

    EXPECT_TRUE(RunCommand::parseArguments({"--accel", "a.csv", "--screenshot", "m.png"}).ok());
    EXPECT_FALSE(RunCommand::parseArguments({"--accel", "a.csv", "--screenshot"}).ok());
}

// A run that ends while the application is in the background: the meter it leaves behind shows
// the steps and the time the day file and the report hold, not those of the moment it left.
TEST_F(MeterRunTest, aRunEndedInTheBackgroundLeavesTheMeterAtTheReportsFigures) {
    const std::string script = m_root + "/background.script";
    std::ofstream(script) << "wait 60\nbackground\nwait 600\n";
    RunCommand::Options options{m_root + "/home", ZZ_SOURCE_DIR "/samples/walk-jog-run-10min.csv"};
    options.script = script;
    auto totals = RunCommand::run(options);
    ASSERT_TRUE(totals.ok()) << totals.error().message;
    ASSERT_EQ(totals->days.size(), 1u);
    const RunCommand::DayTotals& day = totals->days.front();
    ASSERT_GT(day.activeSeconds, 120u) << "counted on well past the move to the background";
    auto labelText = [&totals](const std::string& outlet) {
        const std::string& screen = totals->screen;
        const size_t line = screen.find("Label " + outlet + " ");
        if (line == std::string::npos)
            return std::string("(no " + outlet + ")");
        const size_t start = screen.find("text=\"", line) + 6;
        return screen.substr(start, screen.find('"', start) - start);
    };
    EXPECT_EQ(labelText("stepsLabel"), std::to_string(day.steps));
    const std::string seconds = std::to_string(day.activeSeconds % 60);
    EXPECT_EQ(labelText("totalTimeLabel"),
              std::to_string(day.activeSeconds / 60) + (seconds.size() < 2 ? ":0" : ":") + seconds);
}

} // namespace
