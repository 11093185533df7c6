/*
 * Sits between one ad network banner and the rotation that owns this source. Calls go down through
 * loadRequest(), which the rotation makes itself, as the constructor sends no request; reports
 * come back through the four private delegate methods as plain calls on m_rotation, which keeps
 * the loaded and opened state. m_rotation is a reference, so the rotation must outlive this
 * object.
 */
#include "ads/banner/RAZAdNetSource.h"

#include "ads/adnet/ADNRequest.h"
#include "ads/adnet/ADNRequestError.h"
#include "model/Config.h"
#include "platform/ui/ViewController.h"

RAZAdNetSource::RAZAdNetSource(RAZBannerView& rotation, const std::string& adUnitId)
    : m_rotation(rotation), m_banner(ADNFrame{0, 0, 320, 50}) {
    m_banner.setAdUnitID(adUnitId);
    m_banner.setDelegate(this);
    m_banner.setRootViewController(rotation.config->modalHook.as<platform::ViewController>());
}

RAZAdNetSource::~RAZAdNetSource() {
    // The loader may still report while it winds down; the rotation must not hear of it.
    m_banner.setDelegate(nullptr);
}

std::unique_ptr<RAZAdSource> RAZAdNetSource::make(RAZBannerView& rotation, const std::string& adUnitId) {
    return std::make_unique<RAZAdNetSource>(rotation, adUnitId);
}

// The array holds latitude, longitude and accuracy in that order, as RAZBannerView::activate()
// packs them; without a value the request's location is left unset.
void RAZAdNetSource::loadRequest(int gender, std::optional<std::array<float, 3>> location) {
    ADNRequest request;
    request.gender = gender;
    if (location)
        request.setLocationWithLatitude((*location)[0], (*location)[1], (*location)[2]);
    m_banner.loadRequest(&request);
}

void RAZAdNetSource::adViewDidReceiveAd(ADNBannerView*) {
    m_rotation.adViewDidReceiveAd();
}

void RAZAdNetSource::adViewDidFailToReceiveAdWithError(ADNBannerView*, const ADNRequestError& error) {
    m_rotation.adViewDidFailToReceiveAd(error.localizedDescription());
}

void RAZAdNetSource::adViewWillPresentScreen(ADNBannerView*) {
    m_rotation.adViewWillPresentScreen();
}

void RAZAdNetSource::adViewDidDismissScreen(ADNBannerView*) {
    m_rotation.adViewDidDismissScreen();
}
