#pragma once

// The kinds of reply a Twitter request expects: each chooses the reader of the body and the
// delegate call that hands the result on.

namespace kwtwitter {

inline constexpr int kResponseStatuses = 0;
inline constexpr int kResponseOneStatus = 1;
inline constexpr int kResponseUsers = 2;
inline constexpr int kResponseOneUser = 3;
inline constexpr int kResponseMessages = 4;
inline constexpr int kResponseOneMessage = 5;
// The request ends at the response's head; the body is not read.
inline constexpr int kResponseNone = 6;
inline constexpr int kResponseImage = 7;
inline constexpr int kResponseMisc = 8;
inline constexpr int kResponseSocialGraph = 10;
inline constexpr int kResponseOAuthToken = 11;
inline constexpr int kResponseUserLists = 12;

} // namespace kwtwitter
