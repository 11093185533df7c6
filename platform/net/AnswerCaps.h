#pragma once

// How much of an answer each client reads, so that no peer can fill the phone's memory. A client
// either refuses a longer answer (its send fails with urlerror::kDataLengthExceedsMaximum, nothing
// past the cap read) or cuts it (the status stands, the body ends at the cap), as noted; the
// sizes are far above what the services send.

#include <cstddef>

namespace platform::answercap {

// Refused: ad replies, the support script and landing pages.
inline constexpr size_t kAdNetwork = size_t(2) << 20;
// Cut: a delivered report is delivered whatever follows; the reply blocks that fit are read.
inline constexpr size_t kUsageReport = size_t(256) << 10;
// Cut: only the status of these is looked at.
inline constexpr size_t kShortUsageReport = 0;
inline constexpr size_t kCrashPost = 0;
inline constexpr size_t kAdStateCallback = 0;
// Refused: the micro-blog's JSON answers.
inline constexpr size_t kTwitter = size_t(1) << 20;
// Refused: a token answer is a short form-encoded line.
inline constexpr size_t kOAuthToken = size_t(64) << 10;
// Refused: the social network's JSON answers, and its dialog page.
inline constexpr size_t kFacebookRequest = size_t(1) << 20;
inline constexpr size_t kFacebookDialogPage = size_t(2) << 20;

} // namespace platform::answercap
