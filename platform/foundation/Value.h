#pragma once

// A property-list value, as the platform's object graph holds them: null, boolean (kept apart
// from numbers), integer, real, exact decimal, string (UTF-8), date, data, array and dictionary.
// A Uid only appears inside keyed archives (object references in "$objects").
//
// Values have value semantics: copying a value copies its containers, and a container obtained by
// reference can be changed in place.
//
//   Value settings = Dictionary{{"isMetric", true}, {"weight", 70.5}};
//   settings.asDictionary()["name"] = "Ann";
//   if (const Value* w = settings.find("weight"); w && w->isReal()) ...
//
// description() prints a value the way the platform prints an object for "%@".

#include "platform/foundation/Date.h"
#include "platform/foundation/Decimal.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace platform {

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value, std::less<>>;
using Data = std::vector<uint8_t>;

struct Null {
    bool operator==(const Null&) const = default;
};

struct Uid {
    uint64_t value = 0;
    bool operator==(const Uid&) const = default;
};

class Value {
public:
    enum class Type { Null, Boolean, Integer, Real, Decimal, String, Date, Data, Array, Dictionary, Uid };

    Value() = default;
    Value(Null) {}
    Value(bool b) : m_storage(b) {}
    Value(int v) : m_storage(int64_t(v)) {}
    Value(unsigned v) : m_storage(int64_t(v)) {}
    Value(long v) : m_storage(int64_t(v)) {}
    Value(long long v) : m_storage(int64_t(v)) {}
    // Unsigned 64-bit values above the signed range keep their bit pattern.
    Value(unsigned long v) : m_storage(int64_t(v)) {}
    Value(unsigned long long v) : m_storage(int64_t(v)) {}
    Value(float v) : m_storage(double(v)) {}
    Value(double v) : m_storage(v) {}
    Value(platform::Decimal v) : m_storage(v) {}
    Value(const char* s) : m_storage(std::string(s)) {}
    Value(std::string_view s) : m_storage(std::string(s)) {}
    Value(std::string s) : m_storage(std::move(s)) {}
    Value(platform::Date d) : m_storage(d) {}
    Value(platform::Data d) : m_storage(std::move(d)) {}
    Value(platform::Array a) : m_storage(std::move(a)) {}
    Value(platform::Dictionary d) : m_storage(std::move(d)) {}
    Value(platform::Uid u) : m_storage(u) {}

    Type type() const { return static_cast<Type>(m_storage.index()); }

    bool isNull() const { return type() == Type::Null; }
    bool isBoolean() const { return type() == Type::Boolean; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isDecimal() const { return type() == Type::Decimal; }
    // Integer, real or decimal (not boolean).
    bool isNumber() const { return isInteger() || isReal() || isDecimal(); }
    bool isString() const { return type() == Type::String; }
    bool isDate() const { return type() == Type::Date; }
    bool isData() const { return type() == Type::Data; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }
    bool isUid() const { return type() == Type::Uid; }

    // Typed access; asking for the wrong type stops the process (check the type first).
    bool asBoolean() const { return get<bool>(); }
    int64_t asInteger() const { return get<int64_t>(); }
    double asReal() const { return get<double>(); }
    const platform::Decimal& asDecimal() const { return get<platform::Decimal>(); }
    const std::string& asString() const { return get<std::string>(); }
    platform::Date asDate() const { return get<platform::Date>(); }
    const platform::Data& asData() const { return get<platform::Data>(); }
    const platform::Array& asArray() const { return get<platform::Array>(); }
    platform::Array& asArray() { return get<platform::Array>(); }
    const platform::Dictionary& asDictionary() const { return get<platform::Dictionary>(); }
    platform::Dictionary& asDictionary() { return get<platform::Dictionary>(); }
    platform::Uid asUid() const { return get<platform::Uid>(); }

    // Numeric reading the way the platform's number accessors read: booleans give 0 or 1,
    // integers, reals and decimals convert (out-of-range reals clamp, NaN gives 0), anything
    // else gives the fallback.
    double numberValue(double fallback = 0.0) const;
    int64_t integerValue(int64_t fallback = 0) const;
    bool boolValue(bool fallback = false) const;

    // Dictionary lookup; nullptr when this is not a dictionary or has no such key.
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);

    std::string description() const;
    static std::string_view typeName(Type type);

    bool operator==(const Value& other) const = default;

private:
    template <typename T> const T& get() const {
        if (auto* p = std::get_if<T>(&m_storage))
            return *p;
        wrongType(typeOf<T>());
    }
    template <typename T> T& get() {
        if (auto* p = std::get_if<T>(&m_storage))
            return *p;
        wrongType(typeOf<T>());
    }
    template <typename T, typename... Ts> static constexpr Type indexIn(const std::variant<Ts...>*) {
        constexpr bool matches[] = {std::is_same_v<T, Ts>...};
        size_t i = 0;
        while (i < sizeof...(Ts) && !matches[i])
            ++i;
        return static_cast<Type>(i);
    }
    template <typename T> static constexpr Type typeOf() {
        return indexIn<T>(static_cast<decltype(m_storage)*>(nullptr));
    }
    [[noreturn]] void wrongType(Type wanted) const;

    std::variant<Null, bool, int64_t, double, platform::Decimal, std::string, platform::Date, platform::Data,
                 platform::Array, platform::Dictionary, platform::Uid>
        m_storage;
};

} // namespace platform
