// text.cpp - ASCII comparison and case helpers.

#include "common/text.h"

namespace qv {

// Searches and converts text byte by byte; converted copies keep the input's length.
size_t FindNoCase(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size()) return std::string_view::npos;
    // An empty needle matches at 0, even in empty text.
    for (size_t i = 0; i + needle.size() <= text.size(); i++)
        if (EqualsNoCase(text.substr(i, needle.size()), needle)) return i;
    return std::string_view::npos;
}

std::string ToUpperAscii(std::string_view text) {
    std::string out(text);
    for (char &c : out) c = ToUpperAscii(c);
    return out;
}

std::string HeaderValue(std::string_view text) {
    std::string out(text);
    for (char &c : out) {
        // As a signed char, bytes from 0x80 up would be negative, pass the 0x20 test and blank
        // UTF-8 text.
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) c = ' ';
    }
    return out;
}

}  // namespace qv
