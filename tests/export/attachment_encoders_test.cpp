// attachment_encoders_test.cpp - the base64 lines of an attached file,
// written a whole line at a time from large reads, against the plain
// encoder line by line: files of every length around a line, and around
// the size of one read, of random bytes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "export/attachment_encoders.h"
#include "export/export_limits.h"
#include "mime/base64_text.h"

namespace {

std::vector<unsigned char> RandomBytes(size_t size, uint64_t seed) {
    std::vector<unsigned char> bytes(size);
    for (unsigned char &b : bytes) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        b = static_cast<unsigned char>(seed >> 56);
    }
    return bytes;
}

// The lines of `bytes` as the plain encoder makes them.
std::string PlainLines(const std::vector<unsigned char> &bytes) {
    std::string out;
    for (size_t at = 0; at < bytes.size(); at += qv::kBase64LineBytes) {
        qv::EncodeBase64Line(bytes.data() + at,
                             std::min(qv::kBase64LineBytes, bytes.size() - at), out);
        out += '\n';
    }
    return out;
}

// What EncodeFileLines writes for a file holding `bytes`.
std::string EncodedFile(const std::vector<unsigned char> &bytes) {
    std::FILE *file = std::tmpfile();
    if (file == nullptr) return "no temporary file";
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fflush(file);
    lseek(fileno(file), 0, SEEK_SET);
    char *written = nullptr;
    size_t length = 0;
    std::FILE *out = open_memstream(&written, &length);
    bool ok = out != nullptr && qv::EncodeFileLines(fileno(file), qv::FileEncoding::Base64, out);
    if (out != nullptr) std::fclose(out);
    std::fclose(file);
    std::string text = ok ? std::string(written, length) : "encoding failed";
    std::free(written);
    return text;
}

TEST(AttachmentEncoders, Base64FileLinesMatchThePlainEncoder) {
    // One read of the encoder holds 57 * 45 * 64 bytes.
    const size_t read = qv::kBase64LineBytes * qv::kUuLineBytes * 64;
    std::vector<size_t> sizes;
    for (size_t n = 0; n <= 3 * qv::kBase64LineBytes + 1; n++) sizes.push_back(n);
    for (size_t n : {read - 58, read - 57, read - 1, read, read + 1, read + 56, read + 57,
                     2 * read + 100, 5 * read + 3})
        sizes.push_back(n);
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        std::vector<unsigned char> bytes = RandomBytes(size, size + 1);
        EXPECT_EQ(PlainLines(bytes), EncodedFile(bytes));
    }
}

TEST(AttachmentEncoders, Base64GroupsMatchThePlainEncoder) {
    // Every 12-bit half of a group, and random groups.
    std::vector<unsigned char> bytes;
    for (unsigned v = 0; v < 4096; v++) {
        unsigned group = v << 12 | (4095 - v);
        bytes.push_back(static_cast<unsigned char>(group >> 16));
        bytes.push_back(static_cast<unsigned char>(group >> 8));
        bytes.push_back(static_cast<unsigned char>(group));
    }
    std::vector<unsigned char> random = RandomBytes(3 * 1000, 7);
    bytes.insert(bytes.end(), random.begin(), random.end());
    std::string plain;
    qv::AppendBase64(bytes.data(), bytes.size(), plain);
    std::string fast(bytes.size() / 3 * 4, '\0');
    char *end = qv::EncodeBase64Groups(bytes.data(), bytes.size() / 3, fast.data());
    EXPECT_EQ(fast.data() + fast.size(), end);
    EXPECT_EQ(plain, fast);
}

}  // namespace
