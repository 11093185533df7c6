/*
 * Runs one parse or one write on an object local to the call and sends the outcome through logged,
 * which writes the trace to the log on failure and hands the result on unchanged. The parser or
 * writer must outlive that step, because its trace is read there.
 */
#include "sharing/json/JXJSONCategories.h"

#include "platform/foundation/Log.h"
#include "sharing/json/JXJsonParser.h"
#include "sharing/json/JXJsonWriter.h"

using platform::Expected;
using platform::Value;

namespace {

template <typename T>
Expected<T> logged(Expected<T> result, const JXJsonBase& part, std::string_view operation) {
    if (!result)
        platform::log(std::string(operation) + " failed. Error trace is: " + part.errorTraceDescription());
    return result;
}

} // namespace

Value JSONValue(std::string_view text) {
    JXJsonParser parser;
    // Null can only mean failure: a text holding just null is refused as a fragment.
    return logged(parser.objectWithString(text), parser, "-JSONValue").valueOr(platform::Null{});
}

Expected<Value> JSONFragmentValue(std::string_view text) {
    JXJsonParser parser;
    return logged(parser.fragmentWithString(text), parser, "-JSONFragmentValue");
}

Expected<std::string> JSONRepresentation(const Value& value) {
    JXJsonWriter writer;
    return logged(writer.stringWithObject(value), writer, "-JSONRepresentation");
}

Expected<std::string> JSONFragment(const Value& value) {
    JXJsonWriter writer;
    return logged(writer.stringWithFragment(value), writer, "-JSONFragment");
}
