// body_conversion_fuzz.cpp - the pre-scan and the conversion of a text,
// which take whole lines from the stream's buffer where they can, against
// the plain reading a piece at a time, on arbitrary text.  The first bytes
// choose the width (1 to 65535, mostly small), how far the stream's buffer
// exceeds it (so lines cross its edges) and quoted-printable.  Aborts
// when the two differ in a byte of output, a scan result or where the
// stream is left.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tests/export/plain_body_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    size_t width = data[0] & 0x80 ? (size_t{data[0]} << 8 | data[1]) & 0x7FFF : data[1];
    if (data[0] == 0xFF && data[1] == 0xFF) width = 65535;
    if (width == 0) width = 1;
    size_t capacity = width + 2 + data[2];
    bool qp = data[3] & 1;
    std::string text(reinterpret_cast<const char *>(data + 4), size - 4);
    std::string diff = qvplain::CompareWithPlain(text, width, qp, capacity);
    if (!diff.empty()) {
        std::fprintf(stderr, "width %zu, buffer %zu, qp %d: %s\n", width, capacity, qp,
                     diff.c_str());
        std::abort();
    }
    return 0;
}
