#pragma once

// SHA-1 (FIPS 180-4) and HMAC-SHA1 (RFC 2104) over byte buffers, for signing OAuth requests
// without a crypto library:
//
//   uint8_t mac[20];
//   hmac_sha1(text, textLength, key, keyLength, mac);
//
// A digest is computed in steps: SHA1Init, any number of SHA1Update, then SHA1Final, which
// writes the 20-byte digest and wipes the context.

#include <cstddef>
#include <cstdint>

struct SHA1_CTX {
    uint32_t state[5];
    uint32_t count[2]; // message length in bits, low word first
    uint8_t buffer[64];
};

void SHA1Init(SHA1_CTX* context);
void SHA1Update(SHA1_CTX* context, const uint8_t* data, size_t length);
void SHA1Final(uint8_t digest[20], SHA1_CTX* context);
// One 64-byte block into the five state words.
void SHA1Transform(uint32_t state[5], const uint8_t block[64]);

// Keys longer than the 64-byte block are replaced by their SHA-1 digest first.
void hmac_sha1(const uint8_t* text, size_t textLength, const uint8_t* key, size_t keyLength,
               uint8_t digest[20]);
