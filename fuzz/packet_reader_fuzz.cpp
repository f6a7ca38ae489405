// packet_reader_fuzz.cpp - the packet reader on arbitrary bytes: the
// 58-byte header, then packed message headers and their texts up to the
// terminating NUL, as the export walks a packet.  Must never read past
// the input, hang or crash.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ftn/packet_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv::PacketHeader header;
    qv::DecodePacketHeader(data, size, header);

    FILE *packet = std::tmpfile();
    if (!packet) return 0;
    if (size) std::fwrite(data, 1, size, packet);
    std::rewind(packet);
    if (qv::ReadPacketHeader(packet, header)) {
        qv::PackedMessageHeader message;
        // Every message consumes at least its 14 fixed bytes.
        for (size_t i = 0; i <= size / qv::kPackedMessageFixedSize; i++) {
            if (!qv::ReadPackedMessageHeader(packet, message)) break;
            if (message.date.size() > qv::kReadDateLimit ||
                message.subject.size() > qv::kReadTextFieldLimit)
                std::abort();
            int c;
            while ((c = std::getc(packet)) != EOF && c != 0) {
            }
        }
    }
    std::fclose(packet);
    return 0;
}
