#pragma once

// A bar filled to `progress`, from 0.0 to 1.0.

#include "platform/ui/View.h"

namespace platform {

class ProgressView : public View {
public:
    explicit ProgressView(Rect frame = {}) : View(frame) {}
    const char* className() const override { return "ProgressView"; }

    float progress() const { return m_progress; }
    // Held between 0 and 1; a NaN counts as 0.
    void setProgress(float progress);

    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string describeState() const override;

private:
    float m_progress = 0.0f;
};

} // namespace platform
