#pragma once

// Error codes of the URL loading stand-in, with the values the platform's URL loading system
// uses, so code ported from the phone can compare them as it did there. Every transfer failure
// comes back as a platform::Error carrying one of these codes and a readable message.

namespace platform::urlerror {

inline constexpr int kUnknown = -1;
inline constexpr int kCancelled = -999;
inline constexpr int kBadURL = -1000;
inline constexpr int kTimedOut = -1001;
inline constexpr int kUnsupportedURL = -1002;
inline constexpr int kCannotFindHost = -1003;
inline constexpr int kCannotConnectToHost = -1004;
inline constexpr int kNetworkConnectionLost = -1005;
inline constexpr int kHTTPTooManyRedirects = -1007;
inline constexpr int kNotConnectedToInternet = -1009;
// A POST (or any request with a body) answered with a redirect: not followed, not delivered.
inline constexpr int kBadServerResponse = -1011;
// A redirect that would leave https (or reach plain http off this machine): not followed.
inline constexpr int kAppTransportSecurityRequiresSecureConnection = -1022;
inline constexpr int kDataLengthExceedsMaximum = -1103;
inline constexpr int kSecureConnectionFailed = -1200;
inline constexpr int kServerCertificateUntrusted = -1202;
inline constexpr int kCannotWriteToFile = -3003;

} // namespace platform::urlerror
