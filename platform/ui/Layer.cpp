/*
 * Runs a view's animations and works out the values they show meanwhile. Each added animation
 * becomes a heap record with its start time and two timers, one for the start callback and one
 * that leads to finish. Presentation values are computed from the clock on request, so no timer
 * steps them. Position and opacity themselves are read from and written to the view, and
 * animations leave them alone.
 */
#include "platform/ui/Layer.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace platform {

namespace {

double progress(Date start, double duration) {
    // Without this a zero duration would divide by zero; such an animation counts as complete at
    // once.
    if (duration <= 0.0)
        return 1.0;
    return std::clamp(now().timeIntervalSince(start) / duration, 0.0, 1.0);
}

// Interpolates linearly: from 1.0 to 0.0 at t = 0.25 gives 0.75. Both ends must hold the same
// type, or the animation yields nothing itself. A group's members are searched in order with the
// group's t, so their own durations play no part, and the first match wins.
std::optional<LayerAnimation::Value> valueAt(const LayerAnimation& a, const std::string& keyPath, double t) {
    if (a.keyPath == keyPath) {
        if (auto from = std::get_if<double>(&a.fromValue); from && std::holds_alternative<double>(a.toValue))
            return *from + (std::get<double>(a.toValue) - *from) * t;
        if (auto from = std::get_if<Point>(&a.fromValue); from && std::holds_alternative<Point>(a.toValue)) {
            Point to = std::get<Point>(a.toValue);
            return Point{from->x + (to.x - from->x) * t, from->y + (to.y - from->y) * t};
        }
    }
    for (const auto& member : a.animations)
        if (auto v = valueAt(member, keyPath, t))
            return v;
    return std::nullopt;
}

} // namespace

Layer::~Layer() {
    // The timers die with the records, so no callback reaches a delegate about a dead view.
    m_running.clear();
}

Point Layer::position() const {
    return m_view.center();
}
void Layer::setPosition(Point position) {
    m_view.setCenter(position);
}
double Layer::opacity() const {
    return m_view.alpha();
}
void Layer::setOpacity(double opacity) {
    m_view.setAlpha(opacity);
}

void Layer::addAnimation(LayerAnimation animation, const std::string& key) {
    removeAnimationForKey(key);
    auto running = std::make_unique<Running>();
    // The timers can hold this pointer because the vector moves only the unique_ptrs; the record
    // keeps its address until it is erased.
    Running* raw = running.get();
    raw->key = key;
    raw->animation = std::move(animation);
    raw->start = now();
    raw->startTimer = Timer::scheduled(0.0, false, [raw] {
        if (raw->animation.delegate)
            raw->animation.delegate->animationDidStart(raw->animation);
    });
    raw->endTimer =
        Timer::scheduled(std::max(0.0, raw->animation.duration), false, [this, raw] { finish(raw); });
    m_running.push_back(std::move(running));
    m_view.setNeedsDisplay();
}

void Layer::finish(Running* running) {
    running->ended = true;
    // Copied before the erase below, which destroys the record along with its animation.
    LayerAnimation animation = running->animation;
    if (animation.removedOnCompletion) {
        std::erase_if(m_running, [running](const auto& r) { return r.get() == running; });
    }
    // The record may be gone now; the delegate gets the copy. It may free the view (and us).
    if (animation.delegate)
        animation.delegate->animationDidStop(animation, true);
}

const LayerAnimation* Layer::animationForKey(const std::string& key) const {
    for (const auto& r : m_running)
        if (r->key == key)
            return &r->animation;
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& r : m_running)
        keys.push_back(r->key);
    return keys;
}

void Layer::removeAnimationForKey(const std::string& key) {
    auto it = std::find_if(m_running.begin(), m_running.end(), [&](const auto& r) { return r->key == key; });
    if (it == m_running.end())
        return;
    // Taken out of the list before the callback, so a delegate that looks up the key or adds an
    // animation sees the list without it. The record lives until the return, which also keeps key
    // valid when removeAllAnimations passes the record's own string. A finished record that was
    // kept gets no second stop callback.
    std::unique_ptr<Running> removed = std::move(*it);
    m_running.erase(it);
    if (!removed->ended && removed->animation.delegate)
        removed->animation.delegate->animationDidStop(removed->animation, false);
}

void Layer::removeAllAnimations() {
    while (!m_running.empty())
        removeAnimationForKey(m_running.front()->key);
}

std::optional<LayerAnimation::Value> Layer::presentation(const std::string& keyPath) const {
    // Newest first: of two running animations on one key path, the one added last decides what
    // shows.
    for (auto it = m_running.rbegin(); it != m_running.rend(); ++it) {
        const Running& r = **it;
        if (r.ended)
            continue;
        if (auto v = valueAt(r.animation, keyPath, progress(r.start, r.animation.duration)))
            return v;
    }
    return std::nullopt;
}

std::optional<Point> Layer::presentationPosition() const {
    auto v = presentation("position");
    if (!v)
        return std::nullopt;
    return std::get<Point>(*v);
}

std::optional<double> Layer::presentationOpacity() const {
    auto v = presentation("opacity");
    if (!v)
        return std::nullopt;
    return std::get<double>(*v);
}

} // namespace platform
