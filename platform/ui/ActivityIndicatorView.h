#pragma once

// A busy wheel: twelve spokes turning a step every 1/12 s while it animates. It draws itself
// centred in its bounds; a white one is for dark bars, a grey one for light pages.
//
//   ActivityIndicatorView spinner(ActivityIndicatorView::Style::White);
//   spinner.startAnimating();   // shown and turning
//   spinner.stopAnimating();    // still, and hidden while hidesWhenStopped

#include "platform/foundation/Timer.h"
#include "platform/ui/View.h"

namespace platform {

class ActivityIndicatorView : public View {
public:
    enum class Style { White, Gray };
    static constexpr double kSize = 20.0; // points, square

    explicit ActivityIndicatorView(Style style = Style::White);
    const char* className() const override { return "ActivityIndicatorView"; }

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_timer.isValid(); }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);
    Style style() const { return m_style; }

    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string describeState() const override;

private:
    Style m_style;
    bool m_hidesWhenStopped = true;
    Timer m_timer;
    int m_step = 0;
};

} // namespace platform
