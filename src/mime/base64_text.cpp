// base64_text.cpp - base64 of MIME.

#include "mime/base64_text.h"

#include <cstring>

namespace qv {

namespace {

// Encodes bytes as base64 in two ways: EncodeBase64Groups writes whole groups into the caller's
// buffer through a table of character pairs built at compile time, and AppendBase64 extends a
// string and also handles a short last group.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12-bit value.
struct Base64Pairs {
    char text[2 * 4096];
};

constexpr Base64Pairs MakeBase64Pairs() {
    Base64Pairs pairs{};
    for (unsigned v = 0; v < 4096; v++) {
        pairs.text[2 * v] = kBase64[v >> 6];
        pairs.text[2 * v + 1] = kBase64[v & 63];
    }
    return pairs;
}

constexpr Base64Pairs kBase64Pairs = MakeBase64Pairs();

}  // namespace

char *EncodeBase64Groups(const unsigned char *data, size_t groups, char *out) {
    for (size_t g = 0; g < groups; g++, data += 3, out += 4) {
        // "Man" is 0x4D616E; its halves 0x4D6 and 0x16E look up "TW" and "Fu". The caller must
        // provide 4 * groups characters at out, and no NUL is added.
        unsigned v = (unsigned{data[0]} << 16) | (unsigned{data[1]} << 8) | data[2];
        std::memcpy(out, kBase64Pairs.text + 2 * (v >> 12), 2);
        std::memcpy(out + 2, kBase64Pairs.text + 2 * (v & 0xFFF), 2);
    }
    return out;
}

void AppendBase64(const unsigned char *data, size_t size, std::string &out) {
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        unsigned v = (unsigned{data[i]} << 16) | (unsigned{data[i + 1]} << 8) | data[i + 2];
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
    }
    if (i < size) {
        // Missing bytes count as zero bits: "M" gives "TQ==" and "Ma" gives "TWE=".
        unsigned v = unsigned{data[i]} << 16;
        if (i + 1 < size) v |= unsigned{data[i + 1]} << 8;
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += i + 1 < size ? kBase64[(v >> 6) & 63] : '=';
        out += '=';
    }
}

}  // namespace qv
