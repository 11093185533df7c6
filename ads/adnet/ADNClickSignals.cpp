/*
 * Declines to supply any click or request signal, leaving the output text untouched; only the
 * gesture start, a process-wide touch count and an encoding helper do work.
 */
#include "ads/adnet/ADNClickSignals.h"

#include "ads/adnet/ADNGestureUtil.h"
#include "ads/adnet/ADN_TKStringEncoding.h"

namespace {

int touches = 0;

} // namespace

void ADNClickSignals::adLoad(int, const std::string&) {
    ADNGestureUtil::initGestures();
}

void ADNClickSignals::touch(int32_t, int32_t, int32_t) {
    ++touches;
}

bool ADNClickSignals::clickSignals(const std::string&, std::string&) {
    return false;
}

bool ADNClickSignals::requestSignals(std::string&) {
    return false;
}

std::string ADNClickSignals::websafeBase64(const uint8_t* bytes, size_t length) {
    auto encoding = TKStringEncoding::rfc4648Base64WebsafeStringEncoding();
    // Leaves out the trailing "=": one byte gives two characters instead of four.
    encoding->setDoPad(false);
    return encoding->encode(bytes, length);
}

int ADNClickSignals::touchCount() {
    return touches;
}
