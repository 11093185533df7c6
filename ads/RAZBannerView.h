#pragma once

// The rotating advert banner. Nothing attaches one yet; Config only has a slot for it.

#include "platform/ui/View.h"

class RAZBannerView;

class RAZBannerViewDelegate {
public:
    virtual ~RAZBannerViewDelegate() = default;
    virtual void bannerStateChanged(RAZBannerView&) {}
};

class RAZBannerView : public platform::View {
public:
    using platform::View::View;
    const char* className() const override { return "RAZBannerView"; }

    RAZBannerViewDelegate* delegate = nullptr;
};
