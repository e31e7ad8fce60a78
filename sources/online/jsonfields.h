#pragma once
// Reading members of JSON answers from outside: a member of an unexpected type gives the
// fallback instead of the exception jsoncpp would throw.
#include <cstdint>
#include <string>

#include <json/value.h>

// Text of a string; decimal text of a number (whole numbers without a fraction); "" otherwise.
std::string JsonText(const Json::Value& value);
// The member `key` of an object as text; "" when absent or `value` is not an object.
std::string JsonMemberText(const Json::Value& value, const char* key);
// A whole number that fits in 64 bits (numbers with a fraction are refused, numeric text
// is accepted); false and `out` unchanged otherwise.
bool JsonInteger(const Json::Value& value, int64_t& out);
// A finite number (or numeric text); false and `out` unchanged otherwise.
bool JsonNumber(const Json::Value& value, double& out);
// The member `key` of an object, or null.
const Json::Value& JsonMember(const Json::Value& value, const char* key);
