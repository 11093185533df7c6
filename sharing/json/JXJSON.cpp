/*
 * Puts parsing and writing behind one object by handing each call to the parser or the writer. The
 * forms without a flag lead to the two that take allowScalar, which picks between the
 * container-only call and the any-kind call of that part. Each result then goes through
 * takeResult, which copies the part's trace here on failure.
 */
#include "sharing/json/JXJSON.h"

using platform::Expected;
using platform::Value;

template <typename T> Expected<T> JXJSON::takeResult(Expected<T> result, const JXJsonBase& part) {
    if (!result)
        setErrorTrace(part.errorTrace());
    return result;
}

Expected<Value> JXJSON::objectWithString(std::optional<std::string_view> text) {
    return objectWithString(text, false);
}

Expected<Value> JXJSON::objectWithString(std::optional<std::string_view> text, bool allowScalar) {
    return takeResult(allowScalar ? jsonParser.fragmentWithString(text) : jsonParser.objectWithString(text),
                      jsonParser);
}

Expected<Value> JXJSON::fragmentWithString(std::optional<std::string_view> text) {
    return objectWithString(text, true);
}

Expected<std::string> JXJSON::stringWithObject(const Value& value) {
    return stringWithObject(value, false);
}

Expected<std::string> JXJSON::stringWithObject(const Value& value, bool allowScalar) {
    return takeResult(allowScalar ? jsonWriter.stringWithFragment(value) : jsonWriter.stringWithObject(value),
                      jsonWriter);
}

Expected<std::string> JXJSON::stringWithFragment(const Value& value) {
    return stringWithObject(value, true);
}

// Parser and writer each check nesting against a limit of their own, so setting only the inherited
// one would change neither.
void JXJSON::setMaxDepth(unsigned maxDepth) {
    JXJsonBase::setMaxDepth(maxDepth);
    jsonParser.setMaxDepth(maxDepth);
    jsonWriter.setMaxDepth(maxDepth);
}
