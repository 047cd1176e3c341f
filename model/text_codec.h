#pragma once
// Conversion of wide strings (UTF-32 code points, the platform's wchar_t) to UTF-8.

#include <string>

// The text up to its first NUL character, encoded as UTF-8. Code points that are no Unicode
// scalar value (surrogates, values above U+10FFFF) become U+FFFD.
std::string wstringToUtf8(const std::wstring &text);
