/*
 * Encodes each code point into one to four UTF-8 bytes, chosen by its size, after replacing values
 * that UTF-8 cannot carry.
 */
#include "model/text_codec.h"

#include <type_traits>

static_assert(sizeof(wchar_t) == 4, "wide strings are expected to hold UTF-32 code points");

std::string wstringToUtf8(const std::wstring &text)
{
    std::string out;
    out.reserve(text.size());
    for (const wchar_t unit : text) {
        if (unit == L'\0')
            break;
        // Going through the unsigned type turns a negative unit into a value above 0x10FFFF, which
        // the next check replaces.
        char32_t c = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(unit));
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // The lead byte takes the high bits and each following byte six more: U+00E9 gives C3
            // A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
