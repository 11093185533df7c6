/*
 * Listens on loopback from construction to destruction without ever calling accept, and builds the
 * URL that reaches it.
 */
#pragma once

// A loopback peer that takes connections (the kernel completes them) and never answers: the
// service that hangs.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

class SilentPeer {
public:
    SilentPeer() {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so sin_port stays 0 and the kernel assigns a free port at bind.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_socket, 16);
        // getsockname needs the buffer size on entry, then overwrites address with the port
        // actually assigned.
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~SilentPeer() { ::close(m_socket); }
    // A copy would close the same descriptor twice.
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;
    std::string address() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    int m_socket = -1;
    int m_port = 0;
};
