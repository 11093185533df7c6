/*
 * Connects the mediation layer to an ad loader. requestAd() turns the configuration's ad type into
 * a banner container or an interstitial unit, with this object as its delegate, and sets its
 * manager to work through the networks. While that runs, the unit's side asks here for user data,
 * which is read from the loader's current request, and reports events here, which become calls on
 * the loader's delegate manager. The loader is held by reference and must outlive this object.
 */
#include "ads/adnet/ADNMToADNGlue.h"

#include "ads/adnet/ADNBannerView.h"
#include "ads/adnet/ADNIdentifierUtilities.h"
#include "ads/adnet/ADNObjectPrivate.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

ADNMToADNGlue::ADNMToADNGlue(std::string appKey, ADNObjectPrivate& loader, std::shared_ptr<ADNMConfig> config)
    : m_appKey(std::move(appKey)), m_loader(loader), m_config(std::move(config)) {}

ADNMToADNGlue::~ADNMToADNGlue() {
    // The unit is destroyed later than this object, so its delegate pointer has to be cleared
    // here.
    retireUnit();
}

// Leaves m_unit null, so a new unit can take its place at once. The delegate is cleared first
// because the old unit lives on until the main loop runs the posted block, and must not report
// here in the meantime.
void ADNMToADNGlue::retireUnit() {
    if (!m_unit)
        return;
    if (auto* view = dynamic_cast<ADNMView*>(m_unit.get()))
        view->setDelegate(nullptr);
    else if (auto* interstitial = dynamic_cast<ADNMInterstitial*>(m_unit.get()))
        interstitial->setDelegate(nullptr);
    // The unit may be the one calling us: it goes once that call is over.
    std::shared_ptr<ADNMAdUnit> finished(std::move(m_unit));
    // The empty block only holds the last reference; the unit is destroyed when the loop lets go
    // of the block.
    platform::RunLoop::main().post([finished] {});
}

// Types 1 to 5 share the banner container and 100 gets an interstitial. Another value, such as 0
// or 6, is only logged and leaves the current unit as it is.
void ADNMToADNGlue::requestAd() {
    int type = m_config->adType;
    if (type == ADNMConfig::kInterstitial) {
        // An interstitial unit is not reused: each request makes a new one.
        retireUnit();
        m_unit = std::make_unique<ADNMInterstitial>(m_config, this);
    } else if (type >= ADNMConfig::kBanner && type <= ADNMConfig::kSkyscraper) {
        platform::View* banner = m_loader.adView();
        auto* existing = dynamic_cast<ADNMView*>(m_unit.get());
        // An interstitial unit is no tagged subview either.
        if (m_unit &&
            (!existing || existing->superview() != banner || existing->tag() != ADNMView::kContainerTag)) {
            // Its banners would load where nobody sees them: a new container takes its place.
            platform::log("<AdNet> gadmAdUnit is not nil but is not a tagged subview of ADNBanner.");
            existing = nullptr;
        }
        if (existing) {
            // A container still in its place in the banner is kept and only gets the new
            // configuration, so the ad it shows need not be torn down.
            existing->adManager().setConfig(m_config);
        } else {
            retireUnit();
            // The container fills the loader's frame but sits at the origin, since its coordinates
            // are relative to the banner that hosts it.
            ADNFrame frame = m_loader.frame();
            auto container =
                std::make_unique<ADNMView>(platform::Rect{0, 0, frame.w, frame.h}, m_config, this);
            if (banner) {
                for (platform::View* child : banner->subviews())
                    if (child->tag() == ADNMView::kContainerTag)
                        platform::log("<AdNet> A subview tagged with kADNMAdViewTag already exists.");
                banner->addHostedSubview(*container);
            }
            // Moving the pointer does not move the container, so the reference handed to the
            // banner above still names the same object. Ownership stays with m_unit.
            m_unit = std::move(container);
        }
    } else {
        platform::log(platform::format("<AdNet> Unsupported mediation ad type %d returned.", type));
        return;
    }
    // Reached only with a unit in place: the branches above either made one, kept one or returned.
    m_unit->adManager().buildPrioritizedAdNetCfgsAndMakeRequest();
}

platform::ViewController* ADNMToADNGlue::viewControllerForPresentingModalView() {
    return m_loader.rootViewController;
}

std::vector<std::string> ADNMToADNGlue::userKeywords() {
    return m_loader.request() ? m_loader.request()->keywords() : std::vector<std::string>();
}

const ADNLocation* ADNMToADNGlue::userLocation() {
    // Points into the request's own storage rather than to a copy, so it must not be kept beyond
    // the request or a change of its location.
    return m_loader.request() && m_loader.request()->location() ? &*m_loader.request()->location() : nullptr;
}

std::optional<platform::Date> ADNMToADNGlue::userBirthday() {
    return m_loader.request() ? m_loader.request()->birthday : std::nullopt;
}

int32_t ADNMToADNGlue::userGender() {
    return m_loader.request() ? m_loader.request()->gender : 0;
}

// Returns the whole "mediation" dictionary with the entries of all networks; the connector picks
// its own from it. No request, no extras, or an entry of another type gives nothing.
std::optional<platform::Dictionary> ADNMToADNGlue::additionalMediationParameters() {
    if (!m_loader.request() || !m_loader.request()->additionalParameters)
        return std::nullopt;
    const auto& parameters = *m_loader.request()->additionalParameters;
    auto mediation = parameters.find("mediation");
    if (mediation == parameters.end() || !mediation->second.isDictionary())
        return std::nullopt;
    return mediation->second.asDictionary();
}

bool ADNMToADNGlue::gadmTestMode() {
    return m_loader.request() && m_loader.request()->isATestDevice();
}

void ADNMToADNGlue::gadmDidReceiveAd(ADNMAdUnit& unit) {
    // An answer from a unit that has since been replaced must not count as the current ad.
    if (&unit == m_unit.get())
        m_loader.delegateManager().didReceiveAd();
}

void ADNMToADNGlue::gadmDidFailToReceiveAd(ADNMAdUnit&, bool) {
    // The loader gets a general mediation error with no underlying cause; the flag passed along is
    // not used.
    m_loader.delegateManager().didFailToReceiveAdWithError(
        ADNRequestError::errorWithCode(ADNRequestError::kMediationError, nullptr));
}

void ADNMToADNGlue::gadmDidReceiveInterstitial(ADNMAdUnit&) {
    m_loader.delegateManager().didReceiveAd();
}

void ADNMToADNGlue::gadmDidFailToReceiveInterstitial(ADNMAdUnit&, bool) {
    m_loader.delegateManager().didFailToReceiveAdWithError(
        ADNRequestError::errorWithCode(ADNRequestError::kMediationError, nullptr));
}

void ADNMToADNGlue::gadmWillPresentInterstitial() {
    m_loader.delegateManager().willPresentScreen();
}

void ADNMToADNGlue::gadmWillDismissInterstitial() {
    m_loader.delegateManager().willDismissScreen();
}

void ADNMToADNGlue::gadmDidDismissInterstitial() {
    m_loader.delegateManager().didDismissScreen();
}

// A banner's full-screen view is reported through the same screen events as an interstitial.
void ADNMToADNGlue::gadmWillPresentFullScreenModal() {
    m_loader.delegateManager().willPresentScreen();
}

void ADNMToADNGlue::gadmDidDismissFullScreenModal() {
    // The connector passes on only the end of a dismissal, so both events are sent here, in order,
    // to give the loader's delegate the complete pair.
    m_loader.delegateManager().willDismissScreen();
    m_loader.delegateManager().didDismissScreen();
}

void ADNMToADNGlue::gadmDidAnimateToNewAdIn(ADNMAdUnit& unit) {
    // Handled entirely on the unit's manager; the loader is not told of the animation.
    unit.adManager().forgetLastConnector();
}
