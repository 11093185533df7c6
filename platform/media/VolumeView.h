#pragma once

// The system volume control for an area of a screen: a slider over the device's output volume
// (Speaker::outputVolume). A user's slide sets the output volume at once; the slider shows the
// volume again each time it is drawn, so a change made elsewhere is never overwritten by a stale
// position.
//
//   auto volume = std::make_unique<platform::VolumeView>(area.bounds());
//   area.addSubview(std::move(volume));

#include "platform/ui/Slider.h"

namespace platform {

class VolumeView : public Slider {
public:
    explicit VolumeView(Rect frame = {});
    const char* className() const override { return "VolumeView"; }

    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string describeState() const override;
};

} // namespace platform
