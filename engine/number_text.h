// Integer formatting and parsing, and fields of list texts.
#pragma once

#include <cstdint>

// Copies field n (from 0) of a backslash-separated list into destination, at
// most `maximum` characters and a NUL.
std::int16_t GetListField(std::int16_t n, char* destination, std::int16_t maximum, const char* list);
