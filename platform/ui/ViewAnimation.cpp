/*
 * Runs view animations as records in one shared list, oldest first. While an animation's block
 * executes, its record is on top of a stack, and changes of alpha and frame reported meanwhile are
 * attached to it. The screen's values are not stored: they are worked out from the clock whenever
 * asked for, newest record first. A record leaves the list when its end timer fires or its owner
 * cancels it, and only then does its completion run.
 */
#include "platform/ui/ViewAnimation.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <memory>

namespace platform {

namespace {

// One movement of one view. The view pointer is only compared, never followed, and isAlpha tells
// which pair of from and to values counts.
struct Change {
    const View* view = nullptr;
    bool isAlpha = false;
    double fromAlpha = 0.0, toAlpha = 0.0;
    Rect fromFrame, toFrame;
};

struct Running {
    ViewAnimation::Options options;
    Date start; // when the movement begins (after the delay)
    std::vector<Change> changes;
    ViewAnimation::Completion completion;
    Timer endTimer;
};

// Main thread only, like all views. Records are boxed so that the end timer's callback can find
// its own record while others are added or removed.
std::vector<std::unique_ptr<Running>>& running() {
    static std::vector<std::unique_ptr<Running>> list;
    return list;
}

// The animation whose `changes` block is executing, innermost first.
std::vector<Running*>& openBlocks() {
    static std::vector<Running*> stack;
    return stack;
}

// Takes the record out of the list and hands over its ownership, or gives null when it is no
// longer there. Erasing keeps the order of the others, on which the newest-first search relies.
std::unique_ptr<Running> take(Running* record) {
    auto& list = running();
    auto it = std::find_if(list.begin(), list.end(), [record](const auto& r) { return r.get() == record; });
    if (it == list.end())
        return nullptr;
    auto owned = std::move(*it);
    list.erase(it);
    return owned;
}

// Ease in and out, as the platform's default curve.
double eased(const Running& r) {
    double duration = r.options.duration;
    // Negative during the delay, so the view holds its starting value until the movement begins.
    double elapsed = now().timeIntervalSince(r.start);
    if (elapsed <= 0.0)
        return 0.0;
    // Also keeps a zero duration from reaching the division below.
    if (duration <= 0.0 || elapsed >= duration)
        return 1.0;
    double t = elapsed / duration;
    // With a duration of 0.2 and 0.05 elapsed, t is 0.25 and the result 0.0625 * 2.5 = 0.15625:
    // slow at first, fastest halfway.
    return t * t * (3.0 - 2.0 * t);
}

} // namespace

void ViewAnimation::animate(const Options& options, const std::function<void()>& changes,
                            Completion completion) {
    auto record = std::make_unique<Running>();
    Running* raw = record.get();
    raw->options = options;
    raw->options.duration = std::max(0.0, options.duration);
    raw->options.delay = std::max(0.0, options.delay);
    raw->start = now().addingTimeInterval(raw->options.delay);
    raw->completion = std::move(completion);
    // Listed before the block runs, so an animation started inside the block counts as newer and
    // wins where both change the same view.
    running().push_back(std::move(record));

    openBlocks().push_back(raw);
    if (changes)
        changes();
    openBlocks().pop_back();

    // Set even when the block changed nothing, so an empty animation still completes after delay
    // plus duration.
    raw->endTimer = Timer::scheduled(raw->options.delay + raw->options.duration, false, [raw] {
        // Off the list before the completion runs, so the completion can start new animations and
        // no longer finds this one among the running names.
        auto done = take(raw);
        if (done && done->completion)
            done->completion(true);
    });
}

void ViewAnimation::cancelAnimations(const void* owner) {
    // Null is the default owner; without this check a null argument would cancel every animation
    // that named no owner.
    if (!owner)
        return;
    // Gathered first and completed afterwards, because a completion may start or cancel animations
    // and so change the list being walked.
    std::vector<std::unique_ptr<Running>> cancelled;
    auto& list = running();
    for (auto it = list.begin(); it != list.end();) {
        if ((*it)->options.owner == owner) {
            cancelled.push_back(std::move(*it));
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& r : cancelled) {
        r->endTimer.invalidate();
        if (r->completion)
            r->completion(false);
    }
}

std::vector<std::string> ViewAnimation::runningNames() {
    std::vector<std::string> names;
    for (const auto& r : running())
        names.push_back(r->options.name);
    return names;
}

namespace {

// A value set outside any animation shows at once: it ends the view's running change of it.
void dropChanges(const View& view, bool alpha) {
    // Only the change goes; the animation itself stays and still completes on time.
    for (auto& r : running())
        std::erase_if(r->changes, [&](const Change& c) { return c.view == &view && c.isAlpha == alpha; });
}

} // namespace

void ViewAnimation::recordAlpha(View& view, double from, double to) {
    if (openBlocks().empty()) {
        dropChanges(view, true);
        return;
    }
    // Setting the same value matters only while a fade is running, which the new record then takes
    // over.
    if (from == to && !presentationAlpha(view))
        return;
    Change c;
    c.view = &view;
    c.isAlpha = true;
    c.fromAlpha = view.presentationAlpha(); // a running fade continues from where it shows, not `from`
    c.toAlpha = to;
    openBlocks().back()->changes.push_back(c);
}

void ViewAnimation::recordFrame(View& view, Rect from, Rect to) {
    if (openBlocks().empty()) {
        dropChanges(view, false);
        return;
    }
    Change c;
    c.view = &view;
    c.isAlpha = false;
    c.fromFrame = from;
    c.toFrame = to;
    openBlocks().back()->changes.push_back(c);
}

// Without this, a later view created at the same address would pick up the old movement. The
// animations stay listed and complete as usual.
void ViewAnimation::forgetView(const View& view) {
    for (auto& r : running())
        std::erase_if(r->changes, [&view](const Change& c) { return c.view == &view; });
}

std::optional<double> ViewAnimation::presentationAlpha(const View& view) {
    // The newest animation of the view decides, as it was set last.
    auto& list = running();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        // Backwards here too: when one block sets the alpha twice, the later change decides.
        for (auto c = (*it)->changes.rbegin(); c != (*it)->changes.rend(); ++c) {
            if (c->view != &view || !c->isAlpha)
                continue;
            double t = eased(**it);
            return c->fromAlpha + (c->toAlpha - c->fromAlpha) * t;
        }
    }
    return std::nullopt;
}

std::optional<Rect> ViewAnimation::presentationFrame(const View& view) {
    auto& list = running();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        for (auto c = (*it)->changes.rbegin(); c != (*it)->changes.rend(); ++c) {
            if (c->view != &view || c->isAlpha)
                continue;
            double t = eased(**it);
            auto mix = [t](double a, double b) { return a + (b - a) * t; };
            // Origin and size move together on the same curve: x going from 0 to 100 shows 15.625
            // after a quarter of the duration.
            return Rect{mix(c->fromFrame.x(), c->toFrame.x()), mix(c->fromFrame.y(), c->toFrame.y()),
                        mix(c->fromFrame.width(), c->toFrame.width()),
                        mix(c->fromFrame.height(), c->toFrame.height())};
        }
    }
    return std::nullopt;
}

} // namespace platform
