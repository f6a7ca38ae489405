// ftn_packet_format.cpp - encoding and decoding the packet header, the
// packed message header and the stored message header.

#include "ftn/packet_format.h"

#include "common/byte_cursor.h"
#include "ftn/ftn_limits.h"

namespace qv {

// Translates the three header structs to and from their fixed little-endian bytes. The layouts
// carry no field tags, so the order of the calls is the format, and each encoder must change
// together with its decoder. Decoders check the size first, fill a local struct and assign the
// caller's one only on success. The stream readers fetch the fixed bytes and leave the decoding to
// them; the packed message header goes on with strings of variable length that end in NUL.
std::string EncodePacketHeader(const PacketHeader &h) {
    std::string out;
    out.reserve(kPacketHeaderSize);
    ByteWriter w(out);
    w.U16(h.origin.node);
    w.U16(h.destination.node);
    w.U16(h.year);
    w.U16(h.month);
    w.U16(h.day);
    w.U16(h.hour);
    w.U16(h.minute);
    w.U16(h.second);
    w.U16(h.baud);
    w.U16(h.packetType);
    w.U16(h.origin.net);
    w.U16(h.destination.net);
    w.U8(h.productLow);
    w.U8(h.revisionMajor);
    w.FixedText(h.password, kPacketPasswordWidth);
    // First copy of the zones, at bytes 34 to 37. Readers of plain Type 2 packets look here, those
    // of Type 2+ at the second copy at bytes 46 to 49, so both must agree.
    w.U16(h.origin.zone);
    w.U16(h.destination.zone);
    w.U16(h.auxNet);
    w.U16(h.capabilityCopy);
    w.U8(h.productHigh);
    w.U8(h.revisionMinor);
    w.U16(h.capability);
    w.U16(h.origin.zone);
    w.U16(h.destination.zone);
    w.U16(h.origin.point);
    w.U16(h.destination.point);
    w.U32(h.productData);
    return out;
}

bool DecodePacketHeader(const void *data, size_t size, PacketHeader &out) {
    if (size < kPacketHeaderSize) return false;
    // The reader is held to 58 bytes even when the caller passes more, so message data behind the
    // header cannot leak into it.
    ByteReader r(data, kPacketHeaderSize);
    PacketHeader h;
    h.origin.node = r.U16();
    h.destination.node = r.U16();
    h.year = r.U16();
    h.month = r.U16();
    h.day = r.U16();
    h.hour = r.U16();
    h.minute = r.U16();
    h.second = r.U16();
    h.baud = r.U16();
    h.packetType = r.U16();
    h.origin.net = r.U16();
    h.destination.net = r.U16();
    h.productLow = r.U8();
    h.revisionMajor = r.U8();
    h.password = r.FixedText(kPacketPasswordWidth);
    // Both zone copies are kept in locals, because the capability words that choose between them
    // come later in the header.
    uint16_t origZone1 = r.U16();
    uint16_t destZone1 = r.U16();
    h.auxNet = r.U16();
    h.capabilityCopy = r.U16();
    h.productHigh = r.U8();
    h.revisionMinor = r.U8();
    h.capability = r.U16();
    uint16_t origZone2 = r.U16();
    uint16_t destZone2 = r.U16();
    uint16_t origPoint = r.U16();
    uint16_t destPoint = r.U16();
    h.productData = r.U32();
    // Types above 2 pass; only 0 and 1 are refused.
    if (!r || h.packetType < kPacketType2) return false;
    // Both words must match exactly: 0x0001 with a copy of 0x0100 counts, while 0x0001 with a copy
    // of 0 is taken as plain Type 2.
    h.type2Plus =
        h.capability == kCapabilityType2Plus && h.capabilityCopy == kCapabilityCopyType2Plus;
    if (h.type2Plus) {
        h.origin.zone = origZone2;
        h.destination.zone = destZone2;
        h.origin.point = origPoint;
        h.destination.point = destPoint;
    } else {
        // The point fields read above are dropped here, since without the capability words they
        // are not known to hold points.
        h.origin.zone = origZone1;
        h.destination.zone = destZone1;
    }
    out = h;
    return true;
}

bool ReadPacketHeader(FILE *packet, PacketHeader &out) {
    unsigned char bytes[kPacketHeaderSize];
    // A short read needs no test of its own: 40 bytes got are passed on as size 40, which the
    // decoder refuses.
    size_t got = std::fread(bytes, 1, sizeof bytes, packet);
    return DecodePacketHeader(bytes, got, out);
}

std::string EncodePackedMessageHeader(const PackedMessageHeader &h) {
    std::string out;
    AppendPackedMessageHeader(out, h);
    return out;
}

void AppendPackedMessageHeader(std::string &out, const PackedMessageHeader &h) {
    ByteWriter w(out);
    w.U16(h.type);
    w.U16(h.origNode);
    w.U16(h.destNode);
    w.U16(h.origNet);
    w.U16(h.destNet);
    w.U16(h.attribute);
    w.U16(h.cost);
    w.CString(h.date, kMaxFidoDate);
    w.CString(h.toName, kMaxFidoName);
    w.CString(h.fromName, kMaxFidoName);
    w.CString(h.subject, kMaxFidoSubject);
}

size_t ReadField(FILE *stream, std::string &out, size_t limit) {
    out.clear();
    // The limit is tested before each read, so a terminator is consumed only when the text is
    // shorter than the limit. A 19-character date under limit 20 reaches its NUL on the twentieth
    // turn, and the next field starts right behind it.
    while (out.size() < limit) {
        int c = std::getc(stream);
        if (c == EOF || c == 0) break;
        out.push_back(static_cast<char>(c));
    }
    return out.size();
}

bool DecodePackedMessageFixed(const void *data, size_t size, PackedMessageHeader &out) {
    if (size < kPackedMessageFixedSize) return false;
    ByteReader r(data, kPackedMessageFixedSize);
    PackedMessageHeader h;
    h.type = r.U16();
    h.origNode = r.U16();
    h.destNode = r.U16();
    h.origNet = r.U16();
    h.destNet = r.U16();
    h.attribute = r.U16();
    h.cost = r.U16();
    out = std::move(h);
    return true;
}

bool ReadPackedMessageHeader(FILE *packet, PackedMessageHeader &out) {
    unsigned char bytes[kPackedMessageFixedSize];
    if (std::fread(bytes, 1, sizeof bytes, packet) != sizeof bytes) return false;
    PackedMessageHeader h;
    // The result can be ignored: exactly the needed 14 bytes are passed, and size is the only
    // thing that call checks.
    DecodePackedMessageFixed(bytes, sizeof bytes, h);
    // The strings have no length prefix, so they must be read in the order
    // AppendPackedMessageHeader writes them: date, to, from, subject.
    ReadField(packet, h.date, kReadDateLimit);
    ReadField(packet, h.toName, kReadTextFieldLimit);
    ReadField(packet, h.fromName, kReadTextFieldLimit);
    ReadField(packet, h.subject, kReadTextFieldLimit);
    out = std::move(h);
    return true;
}

std::string EncodeStoredMessageHeader(const StoredMessageHeader &h) {
    std::string out;
    out.reserve(kStoredMessageHeaderSize);
    ByteWriter w(out);
    // Cutting to one less than the width leaves the last byte for the NUL: a 40-character name is
    // stored as 35. The sender comes first here, while the packed message header puts the
    // recipient first.
    w.FixedText(std::string_view(h.fromName).substr(0, kStoredNameWidth - 1), kStoredNameWidth);
    w.FixedText(std::string_view(h.toName).substr(0, kStoredNameWidth - 1), kStoredNameWidth);
    w.FixedText(std::string_view(h.subject).substr(0, kStoredSubjectWidth - 1),
                kStoredSubjectWidth);
    w.FixedText(std::string_view(h.date).substr(0, kDateFieldWidth - 1), kDateFieldWidth);
    w.U16(h.timesRead);
    // The nodes go destination first, but the nets below go origin first; the decoder mirrors
    // this.
    w.U16(h.destNode);
    w.U16(h.origNode);
    w.U16(h.cost);
    w.U16(h.origNet);
    w.U16(h.destNet);
    // Copied as raw bytes, so a header that is read and written back keeps them. The sum is 164
    // bytes of text, 12 of numbers, these 8 and 6 more, which makes 190.
    w.Bytes(std::string_view(reinterpret_cast<const char *>(h.revisionFields),
                             sizeof h.revisionFields));
    w.U16(h.replyTo);
    w.U16(h.attribute);
    w.U16(h.nextReply);
    return out;
}

bool DecodeStoredMessageHeader(const void *data, size_t size, StoredMessageHeader &out) {
    if (size < kStoredMessageHeaderSize) return false;
    ByteReader r(data, kStoredMessageHeaderSize);
    StoredMessageHeader h;
    h.fromName = r.FixedText(kStoredNameWidth);
    h.toName = r.FixedText(kStoredNameWidth);
    h.subject = r.FixedText(kStoredSubjectWidth);
    h.date = r.FixedText(kDateFieldWidth);
    h.timesRead = r.U16();
    h.destNode = r.U16();
    h.origNode = r.U16();
    h.cost = r.U16();
    h.origNet = r.U16();
    h.destNet = r.U16();
    r.Bytes(h.revisionFields, sizeof h.revisionFields);
    h.replyTo = r.U16();
    h.attribute = r.U16();
    h.nextReply = r.U16();
    if (!r) return false;
    out = std::move(h);
    return true;
}

bool ReadStoredMessageHeader(FILE *message, StoredMessageHeader &out) {
    unsigned char bytes[kStoredMessageHeaderSize];
    size_t got = std::fread(bytes, 1, sizeof bytes, message);
    return DecodeStoredMessageHeader(bytes, got, out);
}

bool WriteStoredMessageHeader(FILE *message, const StoredMessageHeader &header) {
    std::string bytes = EncodeStoredMessageHeader(header);
    return std::fwrite(bytes.data(), 1, bytes.size(), message) == bytes.size();
}

}  // namespace qv
