#pragma once

// The busy wheel of the full-screen overlay: twelve grey spokes, one of them bright, turning a
// step every 1/12 s while it animates; hidden once stopped when it hides when stopped.

#include "platform/foundation/Timer.h"
#include "platform/ui/View.h"

class RMActivityIndicator : public platform::View {
public:
    static constexpr double kSize = 20.0; // points, square
    explicit RMActivityIndicator(platform::Point origin = {});
    const char* className() const override { return "RMActivityIndicator"; }

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_timer.isValid(); }
    bool hidesWhenStopped = true;
    int step() const { return m_step; }

    void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
    std::string describeState() const override;

private:
    platform::Timer m_timer;
    int m_step = 0;
};
