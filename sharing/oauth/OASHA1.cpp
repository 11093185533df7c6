/*
 * Computes SHA-1 over data fed in pieces, and HMAC-SHA1 on top of it. SHA1Update() keeps an
 * incomplete block in the context and hands full 64-byte blocks to SHA1Transform(), which mixes
 * them into the five state words. SHA1Final() adds the padding through that same path before
 * writing the digest. hmac_sha1() runs the whole sequence twice on one context, calling SHA1Init()
 * again because SHA1Final() wipes it.
 */
#include "sharing/oauth/OASHA1.h"

#include <cstring>

namespace {

constexpr size_t kBlock = 64;

// The shift count must be 1 to 31, since shifting a 32-bit value by 32 is undefined; the callers
// here use 1, 5 and 30.
uint32_t rotateLeft(uint32_t value, int bits) {
    return (value << bits) | (value >> (32 - bits));
}

// Clears memory in a way the compiler cannot drop as a dead store.
void wipe(void* data, size_t length) {
    volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
    while (length--)
        *p++ = 0;
}

} // namespace

void SHA1Transform(uint32_t state[5], const uint8_t block[64]) {
    uint32_t w[80];
    // Words are assembled byte by byte as big-endian, so the result depends neither on the
    // machine's byte order nor on the block's alignment.
    for (int t = 0; t < 16; ++t)
        w[t] = static_cast<uint32_t>(block[4 * t]) << 24 | static_cast<uint32_t>(block[4 * t + 1]) << 16 |
               static_cast<uint32_t>(block[4 * t + 2]) << 8 | static_cast<uint32_t>(block[4 * t + 3]);
    for (int t = 16; t < 80; ++t)
        w[t] = rotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t temp = rotateLeft(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = rotateLeft(b, 30);
        b = a;
        a = temp;
    }
    // The block's result is added to the previous state, which chains each block to those before
    // it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    // The schedule is derived from the block, which under HMAC can hold the padded key.
    wipe(w, sizeof(w));
}

void SHA1Init(SHA1_CTX* context) {
    context->state[0] = 0x67452301;
    context->state[1] = 0xEFCDAB89;
    context->state[2] = 0x98BADCFE;
    context->state[3] = 0x10325476;
    context->state[4] = 0xC3D2E1F0;
    // A zero count also marks the buffer as empty, so its old bytes need no clearing.
    context->count[0] = context->count[1] = 0;
}

void SHA1Update(SHA1_CTX* context, const uint8_t* data, size_t length) {
    // The count is in bits, so shifting by 3 gives bytes, and the remainder is what already waits
    // in the buffer.
    size_t used = (context->count[0] >> 3) % kBlock;
    // The bit count, carried into the high word; lengths past 2^64 bits wrap as the standard allows
    // no such message anyway.
    const uint64_t bits = (static_cast<uint64_t>(context->count[1]) << 32 | context->count[0]) +
                          (static_cast<uint64_t>(length) << 3);
    context->count[0] = static_cast<uint32_t>(bits);
    context->count[1] = static_cast<uint32_t>(bits >> 32);

    size_t i = 0;
    // With 60 bytes waiting and 10 arriving, 4 complete the buffered block and the other 6 are
    // copied to the start of the buffer.
    if (used + length >= kBlock) {
        i = kBlock - used;
        std::memcpy(context->buffer + used, data, i);
        SHA1Transform(context->state, context->buffer);
        for (; i + kBlock <= length; i += kBlock)
            SHA1Transform(context->state, data + i);
        used = 0;
    }
    if (length > i)
        std::memcpy(context->buffer + used, data + i, length - i);
}

void SHA1Final(uint8_t digest[20], SHA1_CTX* context) {
    // The length is saved before padding, because the SHA1Update() calls below also raise the
    // count.
    uint8_t finalCount[8];
    for (int i = 0; i < 8; ++i) // big-endian, high word first
        finalCount[i] = static_cast<uint8_t>(context->count[i < 4 ? 1 : 0] >> ((3 - (i & 3)) * 8));
    const uint8_t pad = 0x80;
    SHA1Update(context, &pad, 1);
    const uint8_t zero = 0;
    // Zeros run until 8 bytes are left in the block for the length. A 3-byte message gets 52 of
    // them; a 56-byte one gets 63 and spills into a second block.
    while ((context->count[0] >> 3) % kBlock != kBlock - 8)
        SHA1Update(context, &zero, 1);
    SHA1Update(context, finalCount, 8);
    for (int i = 0; i < 20; ++i)
        digest[i] = static_cast<uint8_t>(context->state[i / 4] >> ((3 - (i & 3)) * 8));
    wipe(context, sizeof(*context));
}

void hmac_sha1(const uint8_t* text, size_t textLength, const uint8_t* key, size_t keyLength,
               uint8_t digest[20]) {
    // Declared outside the branch because key may point into it until the pads are filled.
    uint8_t keyDigest[20];
    if (keyLength > kBlock) {
        SHA1_CTX context;
        SHA1Init(&context);
        SHA1Update(&context, key, keyLength);
        SHA1Final(keyDigest, &context);
        key = keyDigest;
        keyLength = sizeof(keyDigest);
    }
    uint8_t innerPad[kBlock] = {};
    uint8_t outerPad[kBlock] = {};
    // An empty key leaves the pads zero and keeps a possibly null pointer away from memcpy.
    if (keyLength > 0) {
        std::memcpy(innerPad, key, keyLength);
        std::memcpy(outerPad, key, keyLength);
    }
    for (size_t i = 0; i < kBlock; ++i) {
        innerPad[i] ^= 0x36;
        outerPad[i] ^= 0x5C;
    }
    uint8_t inner[20];
    SHA1_CTX context;
    SHA1Init(&context);
    SHA1Update(&context, innerPad, kBlock);
    if (textLength > 0)
        SHA1Update(&context, text, textLength);
    SHA1Final(inner, &context);
    // The outer pass hashes the second pad followed by the inner digest.
    SHA1Init(&context);
    SHA1Update(&context, outerPad, kBlock);
    SHA1Update(&context, inner, sizeof(inner));
    SHA1Final(digest, &context);
    // The key's traces go with the call.
    wipe(keyDigest, sizeof(keyDigest));
    wipe(innerPad, sizeof(innerPad));
    wipe(outerPad, sizeof(outerPad));
    wipe(inner, sizeof(inner));
}
