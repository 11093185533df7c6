/*
 * Draws a bar from one stored fraction, which setProgress cleans up before storing, so drawing and
 * the state text use it unchecked.
 */
#include "platform/ui/ProgressView.h"

#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform {

void ProgressView::setProgress(float progress) {
    // NaN is tested first because std::clamp would hand it back unchanged, and it would become the
    // width of the fill.
    m_progress = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
    setNeedsDisplay();
}

void ProgressView::drawRect(GraphicsContext& context, const Rect& rect) {
    context.setFillColor({0.85, 0.85, 0.85, 1.0});
    context.fillRect(rect);
    context.setFillColor({0.0, 0.5, 1.0, 1.0});
    context.fillRect({rect.x(), rect.y(), rect.width() * m_progress, rect.height()});
}

std::string ProgressView::describeState() const {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, " progress=%g", m_progress);
    return buffer;
}

} // namespace platform
