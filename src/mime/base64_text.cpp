// base64_text.cpp - base64 of MIME.

#include "mime/base64_text.h"

namespace qv {

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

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
        unsigned v = unsigned{data[i]} << 16;
        if (i + 1 < size) v |= unsigned{data[i + 1]} << 8;
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += i + 1 < size ? kBase64[(v >> 6) & 63] : '=';
        out += '=';
    }
}

}  // namespace qv
