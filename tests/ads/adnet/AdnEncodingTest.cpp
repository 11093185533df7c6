/*
 * Checks the text encodings against fixed pairs of plain and encoded text, then the built-in
 * button images and the still pictures taken of views. The encoding tests get an encoder from a
 * factory function, change its settings where the case needs it and run text through it, and a
 * refused input shows as an empty result. The image tests depend on shared state, the system
 * version and the screen's density, so they set it before they ask for an image and drop the
 * shared images between cases.
 */
#include "ads/adnet/ADN_TKStringEncoding.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using Maker = std::unique_ptr<ADN_TKStringEncoding> (*)();

struct Vector {
    const char* name;
    // A plain function pointer, called once for the row, so the row works on an encoder of its
    // own.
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
        // These two bytes are not valid UTF-8, so this row is compared as bytes from decode() and
        // not as a string. Their 16 bits split into 111110, 111111 and 1111 filled up to 111100,
        // the values 62, 63 and 60, which gives "-_8" in the web alphabet and "+/8" in the
        // standard one, plus one padding character.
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
    // Switches off padding in the output only: the decoder below still takes the text with no
    // padding, with the exact two characters and with more than needed.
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
    // "Zh==" carries 12 bits, 011001 and 100001. The first eight are the letter f and the last
    // four are 0001, where a proper encoding has 0000 ("Zg=="), so it is refused instead of being
    // read as a second spelling of f.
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
    // Hex digits are read in either case, even mixed in one text, while encoding writes capitals.
    EXPECT_EQ(hex->stringByDecoding("666f6F"), "foo");
    EXPECT_EQ(hex->encodeString("\xab"), "AB");
}

TEST(AdnStringEncoding, badAlphabetsMakeNoEncoder) {
    // The length must be a power of two (3 is not), no character may repeat, and one character
    // alone carries no bits. The fourth alphabet is two bytes long, so it is refused for not being
    // ASCII and not for its length. Two different characters are the smallest alphabet accepted.
    EXPECT_FALSE(ADN_TKStringEncoding::stringEncodingWithString("abc"));
    EXPECT_FALSE(ADN_TKStringEncoding::stringEncodingWithString("aa"));
    EXPECT_FALSE(ADN_TKStringEncoding::stringEncodingWithString("a"));
    EXPECT_FALSE(ADN_TKStringEncoding::stringEncodingWithString("\xC3\xA9"));
    EXPECT_TRUE(ADN_TKStringEncoding::stringEncodingWithString("ab"));
}

TEST(AdnStringEncoding, ignoredCharactersAreSkipped) {
    auto encoding = ADN_TKStringEncoding::rfc4648Base64StringEncoding();
    // Ignored characters may stand between groups or after the last one; without this call the
    // line break would be outside the alphabet and the whole text refused.
    encoding->ignoreCharacters(" \n");
    EXPECT_EQ(encoding->stringByDecoding("Zm9v\nYmFy "), "foobar");
}

} // namespace

#include "AdNetTestSupport.h"
#include "ads/adnet/ADNIntrinsicImages.h"
#include "platform/foundation/Device.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/CairoContext.h"
#include "platform/ui/View.h"

#include <cairo.h>

namespace {

class AdnIntrinsicImagesTest : public AdNetTest {
protected:
    void TearDown() override {
        // The images are shared by the process, so those made for one test's version and density
        // must not reach the next.
        ADNIntrinsicImages::reset();
        AdNetTest::TearDown();
    }
};

// From 4.0 the buttons are scaled images of the same size in points at every density. Older
// systems make no scaled images: the picture is redrawn at half its pixel size, one pixel per
// point (a side of 25 pixels gives 13).
TEST_F(AdnIntrinsicImagesTest, buttonsAreMadeForTheSystemAndTheScreensDensityOnce) {
    auto& device = platform::Device::current();
    const std::string saved = device.systemVersion;
    struct Case {
        const char* system;
        float density;
        double closePoints;
        double arrowPoints;
        // Scaled images have points times density pixels, 25 x 2 = 50. On 3.1.3 points and pixels
        // are equal and half the picture's: 25 pixels give 12.5, rounded up to 13, 27 give 14, and
        // the double-density picture of 50 gives 25.
        int closePixels;
    } cases[] = {{nullptr, 2.0f, 25, 27, 50},
                 {nullptr, 1.0f, 25, 27, 25},
                 {"3.1.3", 1.0f, 13, 14, 13},
                 {"3.1.3", 2.0f, 25, 27, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.system ? c.system : saved) + " x" + std::to_string(c.density));
        device.systemVersion = c.system ? c.system : saved;
        // Images are kept once made, so without the reset a row would get those of the row before.
        ADNIntrinsicImages::reset();
        ADNIdentifierUtilities::sharedInstance().screen.density = c.density;
        auto& images = ADNIntrinsicImages::sharedInstance();
        auto close = images.closeButton();
        ASSERT_TRUE(close);
        EXPECT_EQ(close->size().width, c.closePoints);
        EXPECT_EQ(close->size().height, c.closePoints);
        EXPECT_EQ(cairo_image_surface_get_width(close->surface()), c.closePixels);
        EXPECT_EQ(images.browserBackButton()->size().width, c.arrowPoints);
        EXPECT_EQ(images.browserForwardButton()->size().width, c.arrowPoints);
        EXPECT_EQ(images.closeButton(), close);
        // The close button was asked for twice and the arrows once each: three decodings mean the
        // second request was served from the kept image.
        EXPECT_EQ(images.decodedCount(), 3);
    }
    device.systemVersion = saved;
}

TEST_F(AdnIntrinsicImagesTest, dataThatIsNotAPictureMakesNoImage) {
    auto& images = ADNIntrinsicImages::sharedInstance();
    // The first text fails as Base64. The second is well-formed Base64, so it is refused because
    // its bytes are no picture.
    EXPECT_FALSE(images.createImageFromEncoding("not base64!"));
    EXPECT_FALSE(images.createImageFromEncoding("aGVsbG8="));
}

// The picture's colour at a point, drawn back at its own scale.
platform::Color colourAt(const platform::Image& image, double scale, double x, double y) {
    // The bitmap is sized in points but read in pixels, hence the multiplication below: at scale 2
    // the point (35, 15) is the pixel (70, 30).
    platform::Bitmap bitmap(image.size(), scale);
    {
        platform::CairoContext context(bitmap);
        context.drawImage(image, {0, 0, image.size().width, image.size().height});
    }
    return bitmap.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale));
}

TEST_F(AdnIntrinsicImagesTest, aStillPictureShowsTheViewAndItsSubviewsFromItsOwnOrigin) {
    const platform::Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    platform::View screen(platform::Rect{0, 0, 320, 480});
    // Placed away from its superview's origin: the picture still starts at the view's own.
    auto* view = screen.addSubview(std::make_unique<platform::View>(platform::Rect{100, 200, 40, 20}));
    view->setBackgroundColor(red);
    auto* inner = view->addSubview(std::make_unique<platform::View>(platform::Rect{30, 10, 10, 10}));
    inner->setBackgroundColor(blue);
    struct Case {
        float density;
    } cases[] = {{2.0f}, {1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.density);
        ADNIdentifierUtilities::sharedInstance().screen.density = c.density;
        auto picture = ADNIntrinsicImages::screenshotOfView(*view);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->size().width, 40);
        EXPECT_EQ(picture->size().height, 20);
        EXPECT_EQ(colourAt(*picture, c.density, 1, 1).hex(), red.hex());
        EXPECT_EQ(colourAt(*picture, c.density, 35, 15).hex(), blue.hex());
        EXPECT_EQ(colourAt(*picture, c.density, 25, 15).hex(), red.hex());
    }
    // A view without width has no area to draw, so no picture is made.
    view->setFrame({100, 200, 0, 20});
    EXPECT_FALSE(ADNIntrinsicImages::screenshotOfView(*view));
}

} // namespace
