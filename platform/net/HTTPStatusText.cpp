/*
 * Maps a status code to a fixed phrase, trying exact codes first and then the code's class.
 */
#include "platform/net/HTTPStatusText.h"

namespace platform {

std::string httpStatusText(long statusCode) {
    switch (statusCode) {
    case 400:
        return "bad request";
    case 401:
        return "unauthorized";
    case 403:
        return "forbidden";
    case 404:
        return "not found";
    case 500:
        return "internal server error";
    case 502:
        return "bad gateway";
    case 503:
        return "service unavailable";
    case 504:
        return "gateway timed out";
    default:
        break;
    }
    // Highest class first, so each test needs only a lower bound: 418 fails this one and gives
    // "client error" at the next.
    if (statusCode >= 500)
        return "server error";
    if (statusCode >= 400)
        return "client error";
    if (statusCode >= 300)
        return "redirected";
    if (statusCode >= 200)
        return "success";
    return "informational";
}

} // namespace platform
