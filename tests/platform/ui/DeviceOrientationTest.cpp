// The phone's turns and the on-screen keyboard, as screens hear of them.

#include "platform/ui/DeviceOrientation.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Touch.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Each notice as "name status-bar" (turns) or "name x,y,w,h" (keyboard).
class DeviceEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::shared().reset();
        auto& center = NotificationCenter::defaultCenter();
        tokens.push_back(
            center.addObserver(this, DeviceOrientation::kDidChange, [this](const Notification& n) {
                EXPECT_EQ(n.object, &DeviceOrientation::shared());
                seen.push_back("turned " + std::to_string(DeviceOrientation::shared().orientation()) +
                               " bar " + std::to_string(Application::shared().statusBarOrientation()));
            }));
        for (NotificationName name : {Keyboard::kWillShow, Keyboard::kWillHide})
            tokens.push_back(center.addObserver(this, name, [this, name](const Notification& n) {
                std::string frame;
                if (!n.userInfo || !n.userInfo->count(Keyboard::kFrameEndKey))
                    return seen.push_back("no frame");
                for (const Value& v : n.userInfo->at(Keyboard::kFrameEndKey).asArray())
                    frame += (frame.empty() ? "" : ",") + std::to_string(static_cast<int>(v.asReal()));
                seen.push_back(std::string(name == Keyboard::kWillShow ? "show " : "hide ") + frame);
            }));
    }
    void TearDown() override { Application::shared().reset(); }

    std::vector<std::string> seen;
    std::vector<ObserverToken> tokens;
};

TEST_F(DeviceEventsTest, theStatusBarFollowsTheFourInterfaceOrientationsOnly) {
    DeviceOrientation& device = DeviceOrientation::shared();
    EXPECT_TRUE(device.turn(3));
    EXPECT_TRUE(device.turn(3)); // held the same way: no notice
    EXPECT_TRUE(device.turn(5)); // laid flat: the bar stays landscape
    EXPECT_TRUE(device.turn(2));
    EXPECT_FALSE(device.turn(7));
    EXPECT_FALSE(device.turn(0));
    EXPECT_EQ(seen, (std::vector<std::string>{"turned 3 bar 3", "turned 5 bar 3", "turned 2 bar 2"}));
    Application::shared().reset();
    EXPECT_EQ(device.orientation(), 1);
    EXPECT_EQ(Application::shared().statusBarOrientation(), 1);
}

TEST_F(DeviceEventsTest, aTextFieldHoldsTheKeyboardWhileItIsEdited) {
    TextField name;
    TextField city;
    int ended = 0;
    name.addTarget(
        this, [&ended](Control&) { ++ended; }, ControlEvent::EditingDidEnd);

    name.touchesEnded(Touch({10, 10}, &name)); // a user's tap starts editing
    EXPECT_TRUE(name.isEditing());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    city.beginEditing(); // another field takes the keyboard over: it stays up
    EXPECT_FALSE(name.isEditing());
    name.endEditing(); // a field that does not hold it cannot send it away
    EXPECT_TRUE(Keyboard::shared().isVisible());
    city.typeText("Oslo"); // typing ends with Return
    EXPECT_FALSE(Keyboard::shared().isVisible());
    name.typeText("Jane");
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"show 0,264,320,216", "hide 0,264,320,216",
                                              "show 0,264,320,216", "hide 0,264,320,216"}));

    seen.clear();
    name.setEnabled(false);
    name.beginEditing();
    EXPECT_FALSE(Keyboard::shared().isVisible());
    {
        TextField leaving;
        leaving.beginEditing();
    } // a field that goes while edited takes the keyboard with it
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_EQ(seen.size(), 2u);
}

} // namespace
