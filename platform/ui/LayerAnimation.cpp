/*
 * Builds single and group animations and looks up the values attached to them.
 */
#include "platform/ui/LayerAnimation.h"

namespace platform {

LayerAnimation LayerAnimation::basic(std::string keyPath, Value from, Value to, double duration) {
    LayerAnimation a;
    a.keyPath = std::move(keyPath);
    a.fromValue = from;
    a.toValue = to;
    a.duration = duration;
    return a;
}

// The group's own keyPath stays empty and its end values unset; what moves is described by the
// members alone.
LayerAnimation LayerAnimation::group(std::vector<LayerAnimation> members, double duration) {
    LayerAnimation a;
    a.animations = std::move(members);
    a.duration = duration;
    return a;
}

// A missing key gives an empty string, the same as a key set to one.
std::string LayerAnimation::valueForKey(const std::string& key) const {
    auto it = m_values.find(key);
    return it == m_values.end() ? std::string() : it->second;
}

} // namespace platform
