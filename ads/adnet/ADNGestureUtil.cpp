#include "ads/adnet/ADNGestureUtil.h"

#include "model/NumericCasts.h"
#include "platform/device/sensors/Accelerometer.h"
#include "platform/net/Reachability.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace {

ADNGestureUtil::Sample lastSample{};

// The class's own name without its namespaces ("platform::Button" is "Button"), so that the
// ":" between the names of a chain stays unambiguous; template names are kept whole.
std::string className(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> text(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    std::string name = status == 0 && text ? std::string(text.get()) : std::string(type.name());
    if (name.find('<') != std::string::npos)
        return name;
    size_t scope = name.rfind("::");
    return scope == std::string::npos ? name : name.substr(scope + 2);
}

// The class a type derives from first (its primary base), as the runtime's type records give
// it; none for a root class.
const std::type_info* primaryBase(const std::type_info& type) {
    if (auto* single = dynamic_cast<const abi::__si_class_type_info*>(&type))
        return single->__base_type;
    if (auto* multiple = dynamic_cast<const abi::__vmi_class_type_info*>(&type)) {
        for (unsigned i = 0; i < multiple->__base_count; ++i) {
            const auto& base = multiple->__base_info[i];
            if (base.__is_public_p() && !base.__is_virtual_p())
                return base.__base_type;
        }
    }
    return nullptr;
}

void walk(platform::View& view, const std::string& stopName, platform::Array& records) {
    if (view.isHidden())
        return;
    std::string name = ADNGestureUtil::viewInheritenceHierarchy(&view, 128);
    // The frame lies in the superview's coordinates, so it is taken from there into the window's;
    // taken from the view's own space it would count the view's offset twice.
    platform::Rect frame = view.frameInWindow();
    records.push_back(platform::Dictionary{
        {"ViewName", name}, {"x", frame.x()}, {"y", frame.y()}, {"w", frame.width()}, {"h", frame.height()}});
    if (name == stopName)
        return;
    for (platform::View* child : view.subviews())
        walk(*child, stopName, records);
}

} // namespace

void ADNGestureUtil::chainAccDelegatesIfNeeded() {
    auto& accelerometer = platform::Accelerometer::shared();
    // Without an application delegate there are no samples to watch.
    if (!accelerometer.delegate)
        return;
    accelerometer.observer = [](const platform::Acceleration& a) { accelerometerDidAccelerate(a); };
}

void ADNGestureUtil::accelerometerDidAccelerate(const platform::Acceleration& a) {
    lastSample = {truncateToInt32(a.x * 100.0), truncateToInt32(a.y * 100.0), truncateToInt32(a.z * 100.0),
                  truncateToInt32(a.timestamp)};
}

ADNGestureUtil::Sample ADNGestureUtil::accelerometerSnapshot() {
    chainAccDelegatesIfNeeded();
    return lastSample;
}

std::string ADNGestureUtil::viewInheritenceHierarchy(const platform::View* view, size_t maxSize) {
    if (!view)
        return {};
    const std::type_info* type = &typeid(*view);
    std::string chain = className(*type);
    while ((type = primaryBase(*type)) && chain.size() < maxSize)
        chain.append(1, ':').append(className(*type));
    if (chain.size() > maxSize)
        chain.resize(maxSize);
    return chain;
}

platform::Array ADNGestureUtil::walkViews(const std::string& stopName) {
    platform::Array records;
    if (platform::Window* window = platform::Window::keyWindow())
        walk(*window, stopName, records);
    return records;
}

bool ADNGestureUtil::reachability(uint32_t* flags) {
    if (!flags)
        return false;
    // The zero address: whether the device has any route out at all.
    *flags = platform::Reachability("0.0.0.0").flags();
    return true;
}

void ADNGestureUtil::reset() {
    lastSample = {};
    platform::Accelerometer::shared().observer = nullptr;
}
