/*
 * Draws a wheel of twelve fading spokes and turns it with a repeating timer. The timer is the one
 * record of whether the wheel is animating: starting creates it, stopping invalidates it, and each
 * tick advances the step that the next draw turns into spoke opacities. The view begins hidden and
 * is shown on start.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

ActivityIndicatorView::ActivityIndicatorView(Style style) : View(Rect{0, 0, kSize, kSize}), m_style(style) {
    setOpaque(false);
    setHidden(true);
}

void ActivityIndicatorView::startAnimating() {
    setHidden(false);
    // A second start keeps the running timer, so the pace is not disturbed.
    if (isAnimating())
        return;
    m_timer = Timer::scheduled(1.0 / 12.0, true, [this] {
        m_step = (m_step + 1) % 12;
        setNeedsDisplay();
    });
}

void ActivityIndicatorView::stopAnimating() {
    m_timer.invalidate();
    if (m_hidesWhenStopped)
        setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    m_hidesWhenStopped = hides;
    if (hides && !isAnimating())
        setHidden(true);
}

void ActivityIndicatorView::drawRect(GraphicsContext& context, const Rect&) {
    const Rect b = bounds();
    const double cx = b.origin.x + b.size.width / 2;
    const double cy = b.origin.y + b.size.height / 2;
    // The point taken off leaves room for the round cap, half the 2-point line: 20 points square
    // gives spokes from 4.5 to 9.
    const double outer = std::min(b.size.width, b.size.height) / 2 - 1;
    const double tone = m_style == Style::White ? 1.0 : 0.5;
    context.setLineWidth(2.0);
    context.setLineCap(LineCap::Round);
    for (int spoke = 0; spoke < 12; ++spoke) {
        // The spoke of the current step is solid; those behind it fade out.
        const int behind = (m_step - spoke + 12) % 12;
        // At step 2, spoke 2 has alpha 1, spoke 1 about 0.93, and spoke 3, eleven behind, about
        // 0.21. Dividing by 14 keeps even the last one visible.
        context.setStrokeColor(Color{tone, tone, tone, 1.0 - behind / 14.0});
        const double angle = spoke * std::numbers::pi / 6;
        context.beginPath();
        context.moveTo(cx + std::cos(angle) * outer * 0.5, cy + std::sin(angle) * outer * 0.5);
        context.lineTo(cx + std::cos(angle) * outer, cy + std::sin(angle) * outer);
        context.strokePath();
    }
}

std::string ActivityIndicatorView::describeState() const {
    return isAnimating() ? " animating" : " stopped";
}

} // namespace platform
