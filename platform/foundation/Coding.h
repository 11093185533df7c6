#pragma once

// What a class implements to be stored in a keyed archive (KeyedArchiver.h, KeyedUnarchiver.h):
// the class name recorded in the archive, and an encoder that writes its keys. Decoding is a
// constructor taking the unarchiver, registered by class name:
//
//   class Lap : public platform::Coding {
//   public:
//       Lap();
//       explicit Lap(platform::KeyedUnarchiver& coder);      // reads the keys back
//       std::string className() const override { return "Lap"; }
//       void encodeWithCoder(platform::KeyedArchiver& coder) const override;
//   };
//   platform::KeyedUnarchiver::registerClass<Lap>("Lap");   // once, before decoding

#include <string>

namespace platform {

class KeyedArchiver;

class Coding {
public:
    virtual ~Coding() = default;
    virtual std::string className() const = 0;
    // Fields that the encoder fills in on the way out (a missing time stamp) may be `mutable`.
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

} // namespace platform
