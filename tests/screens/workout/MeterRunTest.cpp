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

} // namespace
