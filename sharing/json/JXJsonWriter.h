#pragma once

// Turns values into JSON text: compact, or human-readable with each nested value on its own line
// indented by two blanks per level and " : " between key and value.
//
//   JXJsonWriter writer;
//   writer.humanReadable = true;
//   auto text = writer.stringWithObject(value);
//
// Numbers are written exactly (decimals in full, reals in their shortest round-trip form),
// booleans as true and false. Dates, data, archive references and reals that are not finite have
// no JSON form and fail with code 1. A writer is used by one thread at a time.

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"
#include "sharing/json/JXJsonBase.h"

#include <string>
#include <string_view>

class JXJsonWriter : public JXJsonBase {
public:
    bool humanReadable = false;
    // Dictionaries keep their keys in ascending order already, so both orders write the same.
    bool sortKeys = false;

    // A dictionary or an array; any other top value fails with "Not valid type for JSON".
    platform::Expected<std::string> stringWithObject(const platform::Value& value);
    // A value of any kind.
    platform::Expected<std::string> stringWithFragment(const platform::Value& value);

private:
    bool appendValue(const platform::Value& value, std::string& out);
    bool appendArray(const platform::Array& array, std::string& out);
    bool appendDictionary(const platform::Dictionary& dictionary, std::string& out);
    // Brackets, commas and indents around the elements; appendElement writes one element.
    template <typename Elements, typename AppendElement>
    bool appendContainer(char open, char close, const Elements& elements, AppendElement appendElement,
                         std::string& out);
    bool appendNumber(const platform::Value& number, std::string& out);
    void appendString(std::string_view string, std::string& out);
    void appendIndent(std::string& out) const;
};
