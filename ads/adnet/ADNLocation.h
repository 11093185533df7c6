#pragma once

// Where the user is, as an ad request may carry it: precise coordinates or a text. A location
// with neither cannot be made.
//
//   auto here = ADNLocation::withLatitude(48.85f, 2.35f, 30.0f);   // nothing when not precise
//   auto town = ADNLocation::withDescription("Paris");               // nothing for ""
//   here->oolongRepresentation(key)  -> "e1+..." (enciphered), town -> "a+..."
//
// A precise location is enciphered with AES-128-CBC under a key from the application's
// configuration and a random initialisation vector per message; without a key it has no
// representation and is not sent. The position was given for the pedometer, not for ads: what
// leaves the location (its coordinates, texts and accuracy) is coarsened to a grid of
// kCoarseDegrees with an accuracy of at least kCoarseRadius metres, a town rather than a street.

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

class ADNLocation {
public:
    static std::optional<ADNLocation> withLatitude(float latitude, float longitude, float accuracy);
    static std::optional<ADNLocation> withDescription(std::optional<std::string> text);

    static constexpr double kCoarseDegrees = 0.1;
    static constexpr float kCoarseRadius = 10000.0f;

    bool isPreciseLocation() const;
    float latitude() const { return coarsened(m_latitude); }
    float longitude() const { return coarsened(m_longitude); }
    float accuracy() const { return m_accuracy > kCoarseRadius ? m_accuracy : kCoarseRadius; }
    // Seconds since 1970 when the location was made.
    double timestamp() const { return m_timestamp; }
    void setTimestamp(double timestamp) { m_timestamp = timestamp; }

    std::string description() const;
    bool operator==(const ADNLocation& other) const;

    // The "uule" text: "e1+" and the enciphered precise location, or "a+" and the descriptive
    // one; nothing for a precise location without a 16-byte key.
    std::optional<std::string> oolongRepresentation(const std::optional<platform::Data>& key) const;
    // The clear text that is enciphered (before padding), for a precise location.
    std::string preciseText() const;

private:
    ADNLocation() = default;
    static float coarsened(float degrees);

    float m_latitude = 0.0f;
    float m_longitude = 0.0f;
    float m_accuracy = 0.0f;
    std::optional<std::string> m_description;
    double m_timestamp = 0.0;
};
