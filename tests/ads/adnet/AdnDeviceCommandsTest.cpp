#include "ads/adnet/ADNDeviceCommands.h"

#include "AdnLoaderSupport.h"
#include "platform/device/TouchScript.h"
#include "platform/ui/Window.h"

#include <sstream>

namespace {

class AdnDeviceCommandsTest : public AdnLoaderTest {
protected:
    void SetUp() override {
        AdnLoaderTest::SetUp();
        m_window.setRootViewController(&m_controller);
        m_window.makeKeyAndVisible();
        ADNDeviceCommands::install();
    }
    void TearDown() override {
        ADNViewController::relinquishAll();
        settle();
        ADNDeviceCommands::reset();
        AdnLoaderTest::TearDown();
    }
    platform::Expected<void> line(const std::string& text) { return m_script.runLine(text, ++m_line); }

    platform::Window m_window;
    std::ostringstream m_output;
    platform::TouchScript m_script{m_window, m_output};
    int m_line = 0;
};

TEST_F(AdnDeviceCommandsTest, aScriptPlacesABannerAndShowsAnAdFromTheServer) {
    ASSERT_TRUE(line("adnet banner").ok());
    ASSERT_TRUE(line("adnet answer /ad").ok());
    EXPECT_NE(m_output.str().find("adnet banner state 6"), std::string::npos);
    EXPECT_EQ(m_server.countFor("/ad"), 1u);
    auto result = line("adnet fly");
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().message.find("adnet needs"), std::string::npos);
}

} // namespace
