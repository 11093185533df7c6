#pragma once

// The percent-encodings of the OAuth consumer, over UTF-8 bytes, escapes in upper-case hex.
//
// encodedURLParameterString keeps only RFC 3986's unreserved set (RFC 5849 section 3.6);
// encodedURLString also keeps ! * ' ( ) ; : @ $ , / and is used on the joined parameter string of
// the signature base string, where it only meets "%", "=" and "&".

#include <string>
#include <string_view>

// Every byte that `keep` refuses as "%XX"; the two encodings below are this with their sets.
std::string percentEncoded(std::string_view text, bool (*keep)(unsigned char));
std::string encodedURLParameterString(std::string_view text);
std::string encodedURLString(std::string_view text);
// Every well-formed escape decoded; a malformed one ("%G1", a "%" at the end) stays as it is.
// "+" stays "+".
std::string decodedURLString(std::string_view text);
// One surrounding pair of double quotes removed.
std::string removeQuotes(std::string_view text);
// The URL up to, not including, the first "?".
std::string URLStringWithoutQuery(std::string_view url);
