// byte_cursor.h - decoding and encoding binary records field by field.
// ByteReader walks a byte buffer with a sticky error: a read beyond the end
// yields zeros and makes the reader false, so a whole header is read and
// then checked once.  ByteWriter appends fields to a string.  Integers are
// little-endian (Fidonet) unless the name says BE.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qv {

class ByteReader {
  public:
    ByteReader(const void *data, size_t size)
        : data_(static_cast<const uint8_t *>(data)), size_(size) {}

    explicit operator bool() const { return ok_; }
    size_t offset() const { return offset_; }
    size_t remaining() const { return size_ - offset_; }

    uint8_t U8() {
        const uint8_t *p = Take(1);
        return p ? p[0] : 0;
    }
    uint16_t U16() {
        const uint8_t *p = Take(2);
        return p ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : 0;
    }
    uint32_t U32() {
        const uint8_t *p = Take(4);
        return p ? uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                       (uint32_t{p[3]} << 24)
                 : 0;
    }
    uint32_t U32BE() {
        const uint8_t *p = Take(4);
        return p ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) |
                       uint32_t{p[3]}
                 : 0;
    }
    // A fixed-width text field: its bytes up to the first NUL, or all of
    // them when the field holds no NUL.
    std::string FixedText(size_t width) {
        const uint8_t *p = Take(width);
        if (!p) return {};
        const void *nul = std::memchr(p, 0, width);
        size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - p) : width;
        return std::string(reinterpret_cast<const char *>(p), length);
    }
    void Bytes(void *out, size_t n) {
        const uint8_t *p = Take(n);
        if (p)
            std::memcpy(out, p, n);
        else
            std::memset(out, 0, n);
    }

  private:
    const uint8_t *Take(size_t n) {
        if (!ok_ || n > size_ - offset_) {
            ok_ = false;
            return nullptr;
        }
        const uint8_t *p = data_ + offset_;
        offset_ += n;
        return p;
    }

    const uint8_t *data_;
    size_t size_;
    size_t offset_ = 0;
    bool ok_ = true;
};

class ByteWriter {
  public:
    explicit ByteWriter(std::string &out) : out_(out) {}

    void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    void U32BE(uint32_t v) {
        U8(static_cast<uint8_t>(v >> 24));
        U8(static_cast<uint8_t>(v >> 16));
        U8(static_cast<uint8_t>(v >> 8));
        U8(static_cast<uint8_t>(v));
    }
    // A fixed-width field: the text cut to `width` bytes, padded with NULs.
    // A text of exactly `width` bytes is stored without NUL.
    void FixedText(std::string_view text, size_t width) {
        text = text.substr(0, width);
        out_.append(text);
        out_.append(width - text.size(), '\0');
    }
    // A NUL-terminated text, cut to `limit` bytes before its NUL.
    void CString(std::string_view text, size_t limit) {
        out_.append(text.substr(0, limit));
        out_.push_back('\0');
    }
    void Bytes(std::string_view bytes) { out_.append(bytes); }

  private:
    std::string &out_;
};

}  // namespace qv
