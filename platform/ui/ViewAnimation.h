#pragma once

// Named view animations: the changes of alpha and frame made inside `changes` take their new
// values at once, and the screen shows them moving from the old values over `duration` seconds
// after `delay`. The completion runs on the main run loop when the animation ends (finished =
// true), or with false when cancelled. With a virtual clock the end comes exactly at
// delay + duration after the call.
//
//   ViewAnimation::animate({.name = "Fade In", .duration = 0.5}, [&] { view.setAlpha(1.0); });
//
// The platform's default duration is 0.2 s. An owner that may die before its animations end
// passes itself as `owner` and calls cancelAnimations(this) in its destructor.

#include "platform/graphics/Geometry.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class View;

class ViewAnimation {
public:
    static constexpr double kDefaultDuration = 0.2;

    struct Options {
        std::string name;
        double duration = kDefaultDuration;
        double delay = 0.0;
        const void* owner = nullptr;
    };
    using Completion = std::function<void(bool finished)>;

    static void animate(const Options& options, const std::function<void()>& changes,
                        Completion completion = {});
    // Ends the owner's animations now: the screen shows the final values and each completion
    // runs with finished = false.
    static void cancelAnimations(const void* owner);

    // Names of the animations that have not ended, oldest first.
    static std::vector<std::string> runningNames();

    // Hooks of View.
    static void recordAlpha(View& view, double from, double to);
    static void recordFrame(View& view, Rect from, Rect to);
    static void forgetView(const View& view);
    static std::optional<double> presentationAlpha(const View& view);
    static std::optional<Rect> presentationFrame(const View& view);
};

} // namespace platform
