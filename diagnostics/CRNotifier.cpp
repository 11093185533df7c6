/*
 * Keeps the arguments of the latest start in one process-wide optional, with all three flags set,
 * until a reset empties it; no lock guards it.
 */
#include "diagnostics/CRNotifier.h"

namespace {

std::optional<CRNotifier::Started> g_started;

} // namespace

void CRNotifier::startNotifierWithAPIKey(const std::string& apiKey, const std::string& environmentName,
                                         bool useSSL, CRNotifierDelegate* delegate) {
    g_started = Started{apiKey, environmentName, useSSL, delegate, true, true, true};
}

const std::optional<CRNotifier::Started>& CRNotifier::started() {
    return g_started;
}

void CRNotifier::reset() {
    g_started.reset();
}
