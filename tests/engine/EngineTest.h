#pragma once

// A fresh world for engine tests: the model's temporary home, virtual clock and pinned zone, plus
// default settings with today's day, and a recorder of the notifications the engine posts.

#include "model/Config.h"
#include "model/Day.h"
#include "platform/device/sensors/Accelerometer.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/model/ModelTest.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// Remembers, per name, the number of each post and the value of a counter the test keeps (a
// sample number, a tick) at the time of the post.
class PostRecorder {
public:
    PostRecorder(std::initializer_list<platform::NotificationName> names, const int* moment = nullptr)
        : m_moment(moment) {
        auto& center = platform::NotificationCenter::defaultCenter();
        for (platform::NotificationName name : names) {
            m_tokens.push_back(center.addObserver(this, name, [this, name](auto&) {
                m_at[std::string(name.text())].push_back(m_moment ? *m_moment : 0);
                m_order.push_back(name);
            }));
        }
    }
    size_t count(platform::NotificationName name) const { return at(name).size(); }
    std::vector<int> at(platform::NotificationName name) const {
        auto it = m_at.find(std::string(name.text()));
        return it == m_at.end() ? std::vector<int>{} : it->second;
    }
    const std::vector<platform::NotificationName>& order() const { return m_order; }
    void clear() {
        m_at.clear();
        m_order.clear();
    }

private:
    const int* m_moment;
    std::map<std::string, std::vector<int>> m_at;
    std::vector<platform::NotificationName> m_order;
    std::vector<platform::ObserverToken> m_tokens;
};

class EngineTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // A recording an earlier test played to its end would stop the lap's clock.
        platform::Accelerometer::shared().stop();
        config = std::make_unique<Config>(false);
        config->day = std::make_unique<Day>();
    }
    void TearDown() override {
        config.reset();
        ModelTest::TearDown();
    }

    std::unique_ptr<Config> config;
};
