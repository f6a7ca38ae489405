// printable_text.cpp - control characters shown as "?".

#include "common/printable_text.h"

namespace qv {

// Replaces control characters one for one, so a text keeps its length; PrintableLine sets the line
// end aside first.
std::string PrintableText(std::string_view text) {
    std::string out(text);
    for (char &c : out) {
        // Where char is signed, bytes from 128 up would otherwise be negative and count as below
        // 0x20.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = '?';
    }
    return out;
}

std::string PrintableLine(std::string_view line) {
    size_t body = line.size();
    if (body > 0 && line[body - 1] == '\n') {
        --body;
        if (body > 0 && line[body - 1] == '\r') --body;
    }
    std::string out = PrintableText(line.substr(0, body));
    out.append(line.substr(body));
    return out;
}

}  // namespace qv
