// Sound files as they come from outside: what libsndfile decodes is read (7-bit samples in 8-bit
// containers and mu-law included), the rest is refused with a message naming the file.

#include "platform/media/SoundFile.h"

#include "MediaTest.h"
#include "platform/foundation/FileIO.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// A WAV file laid out by hand, so that its header can say what a writer would not.
std::string waveBytes(uint16_t format, uint16_t bits, const std::string& data, uint32_t rate = 8000) {
    const uint16_t block = uint16_t((bits + 7) / 8);
    std::string out;
    const auto put = [&out](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += char((value >> (8 * i)) & 0xFF);
    };
    out += "RIFF";
    put(uint32_t(4 + 8 + 16 + 8 + data.size()), 4);
    out += "WAVEfmt ";
    put(16, 4);
    put(format, 2);
    put(1, 2); // mono
    put(rate, 4);
    put(rate * block, 4);
    put(block, 2);
    put(bits, 2);
    out += "data";
    put(uint32_t(data.size()), 4);
    return out + data;
}

class SoundFileTest : public MediaTest {};

TEST_F(SoundFileTest, whatLibsndfileDecodesIsReadAndTheRestRefused) {
    const std::string quarter(400, char(0xA0)); // 7 or 8 bits, unsigned: a quarter above silence
    std::string sixteen;
    for (int i = 0; i < 400; ++i)
        sixteen += std::string{char(0x00), char(0x20)}; // 0x2000: a quarter of full scale
    const struct {
        const char* name;
        std::string bytes;
        size_t frames; // 0: refused
        float first;   // the first sample, when read
        const char* message;
    } cases[] = {
        {"16-bit", waveBytes(1, 16, sixteen), 400, 0.25f, nullptr},
        {"8-bit", waveBytes(1, 8, quarter), 400, 0.25f, nullptr},
        {"7-bit (in 8-bit containers)", waveBytes(1, 7, quarter), 400, 0.25f, nullptr},
        {"mu-law", waveBytes(7, 8, std::string(400, char(0xFF))), 400, 0.0f, nullptr},
        {"no data chunk", waveBytes(1, 16, "").substr(0, 36), 0, 0.0f, "cannot be read"},
        {"unknown encoding", waveBytes(0x1234, 16, sixteen), 0, 0.0f, "cannot be read"},
        {"not a WAV", "just some text, long enough to look like a header", 0, 0.0f, "cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_root + "/sound.wav";
        ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view(c.bytes)));
        auto info = platform::readSoundInfo(path);
        auto sound = platform::readMonoSound(path);
        if (!c.message) {
            ASSERT_TRUE(info.ok()) << info.error().message;
            ASSERT_TRUE(sound.ok()) << sound.error().message;
            EXPECT_EQ(info->frames, int64_t(c.frames));
            ASSERT_EQ(sound->samples.size(), c.frames);
            EXPECT_NEAR(sound->samples[0], c.first, 0.01f);
            continue;
        }
        for (const platform::Error* error :
             {info.ok() ? nullptr : &info.error(), sound.ok() ? nullptr : &sound.error()}) {
            ASSERT_NE(error, nullptr);
            EXPECT_NE(error->message.find(c.message), std::string::npos) << error->message;
            EXPECT_NE(error->message.find(path), std::string::npos) << error->message;
        }
    }
}

// A 16-bit mono CAF file laid out by hand, declaring `rate` samples a second.
std::string cafBytes(double rate, const std::string& data) {
    std::string out = "caff";
    const auto put = [&out](uint64_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            out += char((value >> (8 * i)) & 0xFF);
    };
    put(1, 2); // version
    put(0, 2); // flags
    out += "desc";
    put(32, 8);
    uint64_t pattern = 0;
    std::memcpy(&pattern, &rate, sizeof pattern);
    put(pattern, 8);
    out += "lpcm";
    put(0, 4); // big-endian integers
    put(2, 4); // bytes a packet
    put(1, 4); // frames a packet
    put(1, 4); // channels
    put(16, 4);
    out += "data";
    put(4 + data.size(), 8);
    put(0, 4); // edit count
    return out + data;
}

// A rate no sound can have is named, whether the library or the reader refuses it.
TEST_F(SoundFileTest, aRateNoSoundCanHaveIsNamed) {
    const std::string samples(800, char(0x10));
    const struct {
        const char* name;
        std::string bytes;
        const char* message; // nullptr: read
    } cases[] = {
        {"WAV at 8000", waveBytes(1, 16, samples, 8000), nullptr},
        {"WAV at 1", waveBytes(1, 16, samples, 1), nullptr},
        {"WAV at 0", waveBytes(1, 16, samples, 0), "declares 0 samples a second"},
        {"WAV at 2^32-1", waveBytes(1, 16, samples, UINT32_MAX), "declares 4294967295 samples a second"},
        {"CAF at 8000", cafBytes(8000, samples), nullptr},
        {"CAF at 1", cafBytes(1, samples), nullptr},
        {"CAF at 0", cafBytes(0, samples), "declares 0 samples a second"},
        {"CAF at -1", cafBytes(-1, samples), "declares -1 samples a second"},
        {"CAF at NaN", cafBytes(std::nan(""), samples), "declares nan samples a second"},
        {"CAF at infinity", cafBytes(INFINITY, samples), "declares inf samples a second"},
        {"CAF at 1e300", cafBytes(1e300, samples), "declares 1e+300 samples a second"},
        {"CAF at 5e-324", cafBytes(5e-324, samples), "declares 5e-324 samples a second"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_root + "/sound" + (c.bytes.starts_with("caff") ? ".caf" : ".wav");
        ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view(c.bytes)));
        auto info = platform::readSoundInfo(path);
        auto sound = platform::readMonoSound(path);
        if (!c.message) {
            EXPECT_TRUE(info.ok()) << info.error().message;
            EXPECT_TRUE(sound.ok()) << sound.error().message;
            continue;
        }
        for (const platform::Error* error :
             {info.ok() ? nullptr : &info.error(), sound.ok() ? nullptr : &sound.error()}) {
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->message,
                      "the sound file \"" + path + "\" " + c.message + "; a sound has from 1 to 2147483647")
                << error->message;
        }
    }
}

} // namespace
