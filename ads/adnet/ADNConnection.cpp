/*
 * Compares header names without regard to case, and keeps the one process-wide factory override.
 */
#include "ads/adnet/ADNConnection.h"

#include "ads/adnet/ADNMNSURLConnectionFactory.h"

#include <algorithm>
#include <cctype>

namespace {

ADNMConnectionFactory* currentFactory = nullptr;

} // namespace

bool ADNHeaderLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // tolower is undefined for negative values other than EOF, so bytes above 127 are made
        // unsigned first.
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

ADNMConnectionFactory* ADNMConnectionFactory::sharedFactory() {
    return currentFactory ? currentFactory : &ADNMNSURLConnectionFactory::sharedFactory();
}

// Only the pointer is kept: set nullptr before destroying the factory, or sharedFactory() returns
// a dangling one.
void ADNMConnectionFactory::setSharedFactory(ADNMConnectionFactory* factory) {
    currentFactory = factory;
}
