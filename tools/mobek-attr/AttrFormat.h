#pragma once
// Text forms of attribute types and values for the attribute tool.

#include <string>

#include "app/SupportDefs.h"

// "CSTR" for 'CSTR'; a code with unprintable bytes as 0x%08X.
std::string FormatTypeCode(type_code type);
// A four-character code ("LONG") or a name ("string", "mime", "int8", "int16", "int32",
// "int64", "bool", "raw", "time"); false when it is neither.
bool ParseTypeCode(const std::string& text, type_code* type);
// A value as text: texts without their NUL, integers in decimal, anything else in hex.
std::string FormatValue(type_code type, const std::string& value);
// The bytes to store for a value given as text in the same forms; false when it does not fit
// the type.
bool ParseValue(type_code type, const std::string& text, std::string* value);
