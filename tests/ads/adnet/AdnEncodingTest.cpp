#include "ads/adnet/ADN_TKStringEncoding.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using Maker = std::unique_ptr<ADN_TKStringEncoding> (*)();

struct Vector {
    const char* name;
    Maker make;
    const char* input;
    const char* encoded;
};

// RFC 4648 section 10 test vectors, and the same inputs in the other alphabets.
const Vector kVectors[] = {
    {"base64 empty", ADN_TKStringEncoding::rfc4648Base64StringEncoding, "", ""},
    {"base64 f", ADN_TKStringEncoding::rfc4648Base64StringEncoding, "f", "Zg=="},
    {"base64 fo", ADN_TKStringEncoding::rfc4648Base64StringEncoding, "fo", "Zm8="},
    {"base64 foo", ADN_TKStringEncoding::rfc4648Base64StringEncoding, "foo", "Zm9v"},
    {"base64 foob", ADN_TKStringEncoding::rfc4648Base64StringEncoding, "foob", "Zm9vYg=="},
    {"base64 fooba", ADN_TKStringEncoding::rfc4648Base64StringEncoding, "fooba", "Zm9vYmE="},
    {"base64 foobar", ADN_TKStringEncoding::rfc4648Base64StringEncoding, "foobar", "Zm9vYmFy"},
    {"base32 f", ADN_TKStringEncoding::rfc4648Base32StringEncoding, "f", "MY======"},
    {"base32 foob", ADN_TKStringEncoding::rfc4648Base32StringEncoding, "foob", "MZXW6YQ="},
    {"base32 foobar", ADN_TKStringEncoding::rfc4648Base32StringEncoding, "foobar", "MZXW6YTBOI======"},
    {"base32hex fooba", ADN_TKStringEncoding::rfc4648Base32HexStringEncoding, "fooba", "CPNMUOJ1"},
    {"base32hex foobar", ADN_TKStringEncoding::rfc4648Base32HexStringEncoding, "foobar", "CPNMUOJ1E8======"},
    {"hex foobar", ADN_TKStringEncoding::hexStringEncoding, "foobar", "666F6F626172"},
    {"binary f", ADN_TKStringEncoding::binaryStringEncoding, "f", "01100110"},
    {"websafe", ADN_TKStringEncoding::rfc4648Base64WebsafeStringEncoding, "\xfb\xff", "-_8="},
    {"standard", ADN_TKStringEncoding::rfc4648Base64StringEncoding, "\xfb\xff", "+/8="},
};

TEST(AdnStringEncoding, publishedVectorsEncodeAndDecode) {
    for (const auto& v : kVectors) {
        SCOPED_TRACE(v.name);
        auto encoding = v.make();
        ASSERT_TRUE(encoding);
        EXPECT_EQ(encoding->encodeString(v.input), v.encoded);
        auto back = encoding->stringByDecoding(v.encoded);
        if (std::string(v.input) == "\xfb\xff") {
            auto bytes = encoding->decode(v.encoded);
            ASSERT_TRUE(bytes);
            EXPECT_EQ(std::string(bytes->begin(), bytes->end()), v.input);
        } else {
            ASSERT_TRUE(back);
            EXPECT_EQ(*back, v.input);
        }
    }
}

TEST(AdnStringEncoding, paddingIsOptionalOnBothSides) {
    auto encoding = ADN_TKStringEncoding::rfc4648Base64StringEncoding();
    encoding->setDoPad(false);
    EXPECT_EQ(encoding->encodeString("f"), "Zg");
    EXPECT_EQ(encoding->stringByDecoding("Zg"), "f");
    EXPECT_EQ(encoding->stringByDecoding("Zg=="), "f");
    EXPECT_EQ(encoding->stringByDecoding("Zg===="), "f");
}

struct BadInput {
    const char* name;
    const char* text;
};

TEST(AdnStringEncoding, malformedInputDecodesToNothing) {
    const BadInput cases[] = {
        {"left-over bits not zero", "Zh=="}, {"character after padding", "Zg=a"},
        {"outside the alphabet", "Z!g="},    {"websafe character in standard text", "-_8="},
        {"not ASCII", "Z\xC3\xA9"},
    };
    auto encoding = ADN_TKStringEncoding::rfc4648Base64StringEncoding();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(encoding->decode(c.text));
    }
}

TEST(AdnStringEncoding, synonymsDecodeLikeTheirCharacter) {
    auto crockford = ADN_TKStringEncoding::crockfordBase32StringEncoding();
    EXPECT_EQ(crockford->decode("oO"), crockford->decode("00"));
    EXPECT_EQ(crockford->decode("iI"), crockford->decode("11"));
    EXPECT_EQ(crockford->decode("lL"), crockford->decode("11"));
    auto hex = ADN_TKStringEncoding::hexStringEncoding();
    EXPECT_EQ(hex->stringByDecoding("666f6F"), "foo");
    EXPECT_EQ(hex->encodeString("\xab"), "AB");
}

TEST(AdnStringEncoding, badAlphabetsMakeNoEncoder) {
    EXPECT_FALSE(ADN_TKStringEncoding::stringEncodingWithString("abc"));
    EXPECT_FALSE(ADN_TKStringEncoding::stringEncodingWithString("aa"));
    EXPECT_FALSE(ADN_TKStringEncoding::stringEncodingWithString("a"));
    EXPECT_FALSE(ADN_TKStringEncoding::stringEncodingWithString("\xC3\xA9"));
    EXPECT_TRUE(ADN_TKStringEncoding::stringEncodingWithString("ab"));
}

TEST(AdnStringEncoding, ignoredCharactersAreSkipped) {
    auto encoding = ADN_TKStringEncoding::rfc4648Base64StringEncoding();
    encoding->ignoreCharacters(" \n");
    EXPECT_EQ(encoding->stringByDecoding("Zm9v\nYmFy "), "foobar");
}

} // namespace

#include "AdNetTestSupport.h"
#include "ads/adnet/ADNIntrinsicImages.h"

namespace {

class AdnIntrinsicImagesTest : public AdNetTest {
protected:
    void TearDown() override {
        ADNIntrinsicImages::reset();
        AdNetTest::TearDown();
    }
};

TEST_F(AdnIntrinsicImagesTest, buttonsAreMadeAtTheScreensDensityOnce) {
    struct Case {
        float density;
        double closePoints;
        double arrowPoints;
    } cases[] = {{2.0f, 25, 27}, {1.0f, 25, 27}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.density);
        ADNIntrinsicImages::reset();
        ADNIdentifierUtilities::sharedInstance().screen.density = c.density;
        auto& images = ADNIntrinsicImages::sharedInstance();
        auto close = images.closeButton();
        ASSERT_TRUE(close);
        EXPECT_EQ(close->size().width, c.closePoints);
        EXPECT_EQ(close->size().height, c.closePoints);
        EXPECT_EQ(images.browserBackButton()->size().width, c.arrowPoints);
        EXPECT_EQ(images.browserForwardButton()->size().width, c.arrowPoints);
        EXPECT_EQ(images.closeButton(), close);
        EXPECT_EQ(images.decodedCount(), 3);
    }
}

TEST_F(AdnIntrinsicImagesTest, dataThatIsNotAPictureMakesNoImage) {
    auto& images = ADNIntrinsicImages::sharedInstance();
    EXPECT_FALSE(images.createImageFromEncoding("not base64!"));
    EXPECT_FALSE(images.createImageFromEncoding("aGVsbG8="));
}

} // namespace
