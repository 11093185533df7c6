#pragma once

// How the loopback peer programs take their port. A port that another process serves is refused,
// not shared: the server socket gets SO_REUSEADDR only (a port the last run left in TIME_WAIT
// binds again at once), never the SO_REUSEPORT that cpp-httplib sets by default, with which a
// second server binds the same port and the kernel splits the connections between the two.
// Port 0 takes a free port; the peer then says which in its first line.
//
//   auto port = platform::parsePort(argv[i + 1]);               // nothing: not a port number
//   auto seconds = platform::parseSeconds(argv[i + 1]);         // nothing: not 0..604800
//   auto bound = platform::bindLoopbackPort(server, *port);    // the port, or why not
//   if (!bound) { std::fprintf(stderr, "%s\n", bound.error().message.c_str()); return 1; }

#include "platform/foundation/Expected.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <httplib.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>

namespace platform {

inline std::optional<int> parsePort(std::string_view text) {
    int port = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535)
        return std::nullopt;
    return port;
}

// How long a peer serves: a whole number of seconds from 0 to a week.
inline std::optional<int> parseSeconds(std::string_view text) {
    int seconds = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || seconds < 0 || seconds > 7 * 86400)
        return std::nullopt;
    return seconds;
}

// What a peer says of a value it refuses, after the usage.
inline std::string badPort(const std::string& option, std::string_view text) {
    return option + " \"" + std::string(text) + "\": give a port number from 0 to 65535 (0: a free one)";
}
inline std::string badSeconds(std::string_view text) {
    return "--seconds \"" + std::string(text) + "\": give a whole number of seconds from 0 to 604800";
}

inline Expected<int> bindLoopbackPort(httplib::Server& server, int port) {
    server.set_socket_options([](socket_t socket) {
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    errno = 0;
    const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                                : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound > 0)
        return bound;
    const int why = errno;
    return Error{why ? why : EADDRNOTAVAIL,
                 "cannot listen on 127.0.0.1:" + std::to_string(port) +
                     (why ? std::string(": ") + std::strerror(why) : std::string())};
}

} // namespace platform
