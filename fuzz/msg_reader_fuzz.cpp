// msg_reader_fuzz.cpp - the stored message (*.MSG) header decoder on
// arbitrary bytes; a decoded header must encode back to 190 bytes and
// decode to the same numbers.

#include <cstdint>
#include <cstdlib>

#include "ftn/packet_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv::StoredMessageHeader header;
    if (!qv::DecodeStoredMessageHeader(data, size, header)) return 0;
    std::string bytes = qv::EncodeStoredMessageHeader(header);
    if (bytes.size() != qv::kStoredMessageHeaderSize) std::abort();
    qv::StoredMessageHeader again;
    if (!qv::DecodeStoredMessageHeader(bytes.data(), bytes.size(), again)) std::abort();
    if (again.attribute != header.attribute || again.origNet != header.origNet ||
        again.destNode != header.destNode || again.subject.size() > qv::kStoredSubjectWidth - 1)
        std::abort();
    return 0;
}
