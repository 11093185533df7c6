#pragma once

// A layer animation: one property (key path "position" or "opacity") moving from one value to
// another over `duration` seconds, or a group of such animations sharing the group's timing.
// Values set with setValue are kept for the delegate to tell animations apart ("name").

#include "platform/graphics/Geometry.h"

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace platform {

class LayerAnimation;

class LayerAnimationDelegate {
public:
    virtual ~LayerAnimationDelegate() = default;
    virtual void animationDidStart(const LayerAnimation&) {}
    virtual void animationDidStop(const LayerAnimation&, bool /*finished*/) {}
};

class LayerAnimation {
public:
    using Value = std::variant<std::monostate, double, Point>;

    // The platform's default duration for layer animations.
    static constexpr double kDefaultDuration = 0.25;

    static LayerAnimation basic(std::string keyPath, Value from, Value to,
                                double duration = kDefaultDuration);
    static LayerAnimation group(std::vector<LayerAnimation> members, double duration = kDefaultDuration);

    std::string keyPath;
    Value fromValue;
    Value toValue;
    double duration = kDefaultDuration;
    // Names the pace ("linear", "easeIn", "easeOut", "easeInEaseOut"); the screen moves linearly.
    std::string timingFunction = "linear";
    bool removedOnCompletion = true;
    // Not owned; must outlive the animation or remove it first.
    LayerAnimationDelegate* delegate = nullptr;
    std::vector<LayerAnimation> animations;

    void setValue(const std::string& key, std::string value) { m_values[key] = std::move(value); }
    std::string valueForKey(const std::string& key) const;

private:
    std::map<std::string, std::string> m_values;
};

} // namespace platform
