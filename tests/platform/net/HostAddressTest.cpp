/*
 * Checks how a host is judged private or loopback, from its text, from a socket address and on a
 * live connection. The text tests need no network: one table gives the expected verdicts, and
 * another compares parseIPAddress with the C library's inet_aton. The fixture at the end adds a
 * loopback peer and sends real requests to it under several spellings of one address, with
 * refusePrivateAddresses on and then off.
 */
#include "platform/net/HostAddress.h"

#include "LoopbackPeer.h"
#include "NetTestSupport.h"

#include <arpa/inet.h>
#include <cstring>

using platform::URLConnection;
using platform::URLRequest;
namespace urlerror = platform::urlerror;

namespace {

struct HostCase {
    const char* host;
    bool isPrivate;
};

TEST(HostAddressTest, everyLiteralFormIsJudgedByTheAddressItMeans) {
    constexpr HostCase kCases[] = {
        // IPv4 in every form inet_aton reads
        {"127.0.0.1", true},
        {"127.1", true},
        {"127.0.1", true},
        {"2130706433", true},
        {"0x7f000001", true},
        {"0X7F000001", true},
        {"0x7f.1", true},
        {"0177.0.0.1", true},
        {"017700000001", true},
        {"127.255.255.254", true},
        {"0", true},
        {"0.0.0.0", true},
        {"10.1.2.3", true},
        {"012.1", true},     // octal 10
        {"167772161", true}, // 10.0.0.1
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"172.32.0.1", false},
        {"192.168.1.1", true},
        {"0xc0.0xa8.1.1", true},
        {"169.254.169.254", true},
        {"100.64.0.1", true},
        {"100.128.0.1", false},
        {"8.8.8.8", false},
        {"134744072", false}, // 8.8.8.8
        {"0x08080808", false},
        {"93.184.216.34", false},
        // IPv6
        {"::1", true},
        {"[::1]", true},
        {"::", true},
        {"0:0:0:0:0:0:0:1", true},
        {"::ffff:127.0.0.1", true},
        {"[::ffff:7f00:1]", true},
        {"::ffff:10.0.0.1", true},
        {"::ffff:8.8.8.8", false},
        {"::127.0.0.1", true},
        {"64:ff9b::7f00:1", true},
        {"2002:c0a8:0101::1", true},
        {"fe80::1", true},
        {"[fe80::1%25eth0]", true},
        {"fc00::1", true},
        {"fd12:3456::1", true},
        {"fec0::1", true},
        {"2001:4860:4860::8888", false},
        {"[2606:2800:220:1::]", false},
        // names: only this machine's own are known without resolving
        {"localhost", true},
        {"LocalHost.", true},
        {"api.localhost", true},
        {"example.com", false},
        {"127.0.0.1.example.com", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(platform::isPrivateOrLoopbackHost(c.host), c.isPrivate);
    }
}

// The texts include values just past a limit: 4294967296 is 2^32, one more than four bytes hold,
// and the last part of 1.2.65536 has only two bytes to fill, so 65535 is its maximum.
TEST(HostAddressTest, onlyWhatInetAtonReadsIsALiteral) {
    // The same texts through the C library, so the parser agrees with what the resolver does.
    for (const char* text :
         {"127.1",      "2130706433", "0x7f000001", "0177.0.0.1", "1.2.3",     "0",  "255.255.255.255",
          "0xffffffff", "4294967296", "256.1",      "1.2.3.256",  "1.2.65536", "08", "0x",
          "1..2",       "1.2.3.4.5",  "1.",         ".1",         "0xg",       "-1", "1.2.3.0x100",
          "1.0x1000000"}) {
        SCOPED_TRACE(text);
        in_addr expected{};
        const bool valid = ::inet_aton(text, &expected) != 0;
        auto parsed = platform::parseIPAddress(text);
        // Stops here on a mismatch, because the checks below dereference `parsed`.
        ASSERT_EQ(parsed.has_value(), valid);
        if (valid) {
            EXPECT_FALSE(parsed->isV6);
            // in_addr is in network order, so the parsed bytes must start with the most
            // significant one: 1.2.3 has to give 1, 2, 0, 3.
            EXPECT_EQ(std::memcmp(parsed->bytes.data(), &expected, 4), 0);
        }
    }
    EXPECT_FALSE(platform::parseIPAddress("example.com"));
    EXPECT_FALSE(platform::parseIPAddress("1:2"));
    EXPECT_FALSE(platform::parseIPAddress(""));
}

TEST(HostAddressTest, socketAddressesOfBothFamilies) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    ::inet_pton(AF_INET, "192.168.0.7", &v4.sin_addr);
    EXPECT_TRUE(platform::isPrivateOrLoopbackAddress(reinterpret_cast<sockaddr*>(&v4)));
    ::inet_pton(AF_INET, "1.1.1.1", &v4.sin_addr);
    EXPECT_FALSE(platform::isPrivateOrLoopbackAddress(reinterpret_cast<sockaddr*>(&v4)));
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, "::ffff:127.0.0.1", &v6.sin6_addr);
    // An IPv4 address mapped into IPv6 must get the verdict of the address inside it, or the IPv6
    // family would be a way round the IPv4 ranges.
    EXPECT_TRUE(platform::isPrivateOrLoopbackAddress(reinterpret_cast<sockaddr*>(&v6)));
    ::inet_pton(AF_INET6, "2001:db8::1", &v6.sin6_addr);
    EXPECT_FALSE(platform::isPrivateOrLoopbackAddress(reinterpret_cast<sockaddr*>(&v6)));
}

class PrivateAddressTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        m_peer.get("/t", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hit", "text/plain");
        });
        m_peer.start();
    }

    std::string at(const std::string& host, const std::string& path) const {
        return "http://" + host + ":" + std::to_string(m_peer.port()) + path;
    }

    LoopbackPeer m_peer;
};

// Each spelling is sent twice and differs only in refusePrivateAddresses, which shows that the
// switch, and not the spelling, decides the outcome.
TEST_F(PrivateAddressTest, theAddressConnectedToIsCheckedWhateverTheNameSays) {
    for (const char* host : {"127.0.0.1", "127.1", "2130706433", "0x7f000001", "0177.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        URLRequest request(at(host, "/t"));
        request.refusePrivateAddresses = true;
        auto refused = URLConnection::sendSynchronousRequest(request);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().code, urlerror::kCannotConnectToHost);

        // Without the switch the same address is reached: the refusal above is the check's.
        request.refusePrivateAddresses = false;
        auto reached = URLConnection::sendSynchronousRequest(request);
        ASSERT_TRUE(reached.ok()) << reached.error().message;
        EXPECT_EQ(reached->bodyText(), "hit");
    }
    // Six hosts make twelve sends, yet only the six with the switch off were recorded: a refused
    // send never delivers its request to the peer.
    EXPECT_EQ(m_peer.seen().size(), 6u);
}

} // namespace
