#pragma once

// The layer behind every view: its position is the view's centre and its opacity the view's
// alpha. Animations added to it run on the main run loop in the clock's time: the delegate hears
// animationDidStart on the loop's next turn and animationDidStop(finished) when the duration has
// passed (the animation is then removed unless removedOnCompletion is off). While one runs, the
// screen shows the animated value; the model value is never changed by an animation.
//
// Removing an animation early tells its delegate animationDidStop(false). When the view goes,
// its running animations end without callbacks.

#include "platform/foundation/Date.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/LayerAnimation.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class View;

class Layer {
public:
    explicit Layer(View& view) : m_view(view) {}
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    Point position() const;
    void setPosition(Point position);
    double opacity() const;
    void setOpacity(double opacity);

    // Replaces a running animation under the same key (which then stops unfinished).
    void addAnimation(LayerAnimation animation, const std::string& key);
    const LayerAnimation* animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();

    std::optional<Point> presentationPosition() const;
    std::optional<double> presentationOpacity() const;

private:
    struct Running {
        std::string key;
        LayerAnimation animation;
        Date start;
        bool ended = false;
        Timer startTimer;
        Timer endTimer;
    };

    void finish(Running* running);
    std::optional<LayerAnimation::Value> presentation(const std::string& keyPath) const;

    View& m_view;
    std::vector<std::unique_ptr<Running>> m_running;
};

} // namespace platform
