/*
 * Checks the SHA-1, MD5 and HMAC-SHA1 functions against known answers, and the random source for
 * length and variety. Each digest goes through hexString before it is compared, so a change to
 * that function's letter case or byte order fails these tests as well. The tests share no state
 * and can run in any order.
 */
#include "platform/crypto/Crypto.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

struct DigestCase {
    std::string input;
    const char* sha1;
    const char* md5;
};

// FIPS 180 example messages (SHA-1) and RFC 1321's test suite (MD5).
TEST(CryptoTest, digestsMatchThePublishedVectors) {
    // The lengths probe the 64-byte block: 56 bytes leave no room for the padding byte and the
    // 8-byte length (56 + 9 = 65), so a second block is needed; a million bytes are exactly 15625
    // blocks, so the padding gets one to itself.
    const DigestCase cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d", "900150983cd24fb0d6963f7d28e17f72"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1", "8215ef0796a20bcaaae116d3876c664a"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "7707d6ae4e027c70eea2a935c2296f21"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "50abf5706a150990a08b2c5ea40fa0e585554732", "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const DigestCase& c : cases) {
        // Cut short so that a failure does not print a million letters.
        SCOPED_TRACE(c.input.substr(0, 20));
        EXPECT_EQ(platform::hexString(platform::sha1(c.input)), c.sha1);
        EXPECT_EQ(platform::hexString(platform::md5(c.input)), c.md5);
    }
}

struct HmacCase {
    std::string key;
    std::string data;
    const char* digest;
};

// RFC 2202 section 3, all seven HMAC-SHA1 cases; 6 and 7 have keys longer than the block, which
// must be hashed first.
TEST(CryptoTest, hmacSha1MatchesRfc2202) {
    // The fifth case is compared on all 20 bytes of its digest, since hmacSha1 is given no length
    // to truncate to.
    const HmacCase cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14"
                     "\x15\x16\x17\x18\x19",
                     25),
         std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const HmacCase& c : cases) {
        // The digest names the case, as several keys are unprintable bytes.
        SCOPED_TRACE(c.digest);
        EXPECT_EQ(platform::hexString(platform::hmacSha1(c.key, c.data)), c.digest);
    }
}

TEST(CryptoTest, hmacWithAnEmptyKeyIsStillDefined) {
    // RFC 2104 pads an empty key with zeros; the well-known value for an empty key and message.
    EXPECT_EQ(platform::hexString(platform::hmacSha1("", "")), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
}

TEST(CryptoTest, randomBytesHaveTheAskedLengthAndDiffer) {
    // Asking for nothing is a success with empty data, not an error.
    auto none = platform::randomBytes(0);
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());
    // A set drops duplicates, so eight entries at the end mean that no two draws were equal.
    std::set<platform::Data> seen;
    for (int i = 0; i < 8; ++i) {
        auto bytes = platform::randomBytes(16);
        ASSERT_TRUE(bytes.ok());
        EXPECT_EQ(bytes->size(), 16u);
        seen.insert(*bytes);
    }
    EXPECT_EQ(seen.size(), 8u);
}

} // namespace
