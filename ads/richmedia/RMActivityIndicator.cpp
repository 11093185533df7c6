/*
 * Draws a wheel of twelve spokes whose bright one moves on with a repeating timer. The timer's
 * validity is itself the running state, so no separate flag can fall out of step with it. Stopping
 * keeps the step, and a later start goes on from there.
 */
#include "ads/richmedia/RMActivityIndicator.h"

#include "platform/graphics/GraphicsContext.h"

#include <cmath>
#include <numbers>

RMActivityIndicator::RMActivityIndicator(platform::Point origin)
    : View(platform::Rect{origin.x, origin.y, kSize, kSize}) {
    setHidden(hidesWhenStopped);
}

void RMActivityIndicator::startAnimating() {
    if (isAnimating())
        return;
    setHidden(false);
    m_timer = platform::Timer::scheduled(1.0 / 12.0, true, [this] {
        m_step = (m_step + 1) % 12;
        setNeedsDisplay();
    });
}

void RMActivityIndicator::stopAnimating() {
    m_timer.invalidate();
    if (hidesWhenStopped)
        setHidden(true);
}

void RMActivityIndicator::drawRect(platform::GraphicsContext& context, const platform::Rect&) {
    const double c = kSize / 2.0;
    context.setLineWidth(2.0);
    context.setLineCap(platform::LineCap::Round);
    for (int spoke = 0; spoke < 12; ++spoke) {
        // The spoke of the current step is the brightest; those behind it fade.
        int behind = (m_step - spoke + 12) % 12;
        // Adding 12 keeps the remainder from going negative: at step 2, spoke 5 is 9 behind. Grey
        // runs from 0.85 at 0 behind to about 0.39 at 11 behind.
        double grey = 0.35 + 0.5 * (1.0 - behind / 12.0);
        context.setStrokeColor(platform::Color{grey, grey, grey, 1});
        double angle = spoke * std::numbers::pi / 6.0;
        context.beginPath();
        context.moveTo(c + std::cos(angle) * 5.0, c + std::sin(angle) * 5.0);
        context.lineTo(c + std::cos(angle) * 9.0, c + std::sin(angle) * 9.0);
        context.strokePath();
    }
}

std::string RMActivityIndicator::describeState() const {
    return isAnimating() ? " animating" : " stopped";
}
