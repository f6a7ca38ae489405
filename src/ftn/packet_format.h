// ftn_packet_format.h - the byte layouts of Fidonet mail packets (the
// 58-byte Type 2+ packet header, the packed message header) and of stored
// netmail messages (*.MSG, the 190-byte header).  The one reader and the
// one writer of each layout: the import's packet writer and the export's
// packet and netmail readers both go through here.
//
// All integers are little-endian.  Decoders work on bytes already read and
// check every bound; they never trust a length or a terminator in the
// file.  Nothing here prints.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "ftn/ftn_address.h"

namespace qv {

inline constexpr size_t kPacketHeaderSize = 58;
inline constexpr size_t kPackedMessageFixedSize = 14;
inline constexpr size_t kStoredMessageHeaderSize = 190;

// The Type 2+ capability word and its byte-swapped copy.
inline constexpr uint16_t kCapabilityType2Plus = 0x0001;
inline constexpr uint16_t kCapabilityCopyType2Plus = 0x0100;

inline constexpr uint16_t kPacketType2 = 2;
inline constexpr uint16_t kPackedMessageType = 2;

// Message attribute bits.
inline constexpr uint16_t kAttrPrivate = 0x0001;
inline constexpr uint16_t kAttrSent = 0x0008;
inline constexpr uint16_t kAttrFileAttached = 0x0010;
inline constexpr uint16_t kAttrKillSent = 0x0080;
inline constexpr uint16_t kAttrHold = 0x0200;

// Widths of the text fields of a stored message header (NUL included).
inline constexpr size_t kStoredNameWidth = 36;
inline constexpr size_t kStoredSubjectWidth = 72;
inline constexpr size_t kDateFieldWidth = 20;
// Width of the packet password field.
inline constexpr size_t kPacketPasswordWidth = 8;

struct PacketHeader {
    // Zone and point of both addresses are written to every zone and point
    // field; the decoder takes them from the Type 2+ fields only.  For a
    // plain Type 2 packet it leaves the zones of the first copies and
    // points 0, which the reader may replace.
    FtnAddress origin;
    FtnAddress destination;
    uint16_t year = 0;
    uint16_t month = 0;  // 0 to 11
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t baud = 0;
    uint16_t packetType = kPacketType2;
    uint8_t productLow = 0x00;
    uint8_t revisionMajor = 0;
    std::string password;  // at most 8 bytes; exactly 8 are stored without NUL
    uint16_t auxNet = 0;
    uint16_t capabilityCopy = kCapabilityCopyType2Plus;
    uint8_t productHigh = 0x01;
    uint8_t revisionMinor = 0;
    uint16_t capability = kCapabilityType2Plus;
    uint32_t productData = 0;
    bool type2Plus = false;  // set by DecodePacketHeader
};

// The 58 header bytes.
std::string EncodePacketHeader(const PacketHeader &header);
// False when fewer than 58 bytes are given or the packet type is below 2.
// Type 2+ exactly when the capability word is 0x0001 and its copy 0x0100.
bool DecodePacketHeader(const void *data, size_t size, PacketHeader &out);
// Reads 58 bytes from the stream and decodes them; false as above.
bool ReadPacketHeader(FILE *packet, PacketHeader &out);

struct PackedMessageHeader {
    uint16_t type = kPackedMessageType;
    uint16_t origNode = 0;
    uint16_t destNode = 0;
    uint16_t origNet = 0;
    uint16_t destNet = 0;
    uint16_t attribute = 0;
    uint16_t cost = 0;
    std::string date;  // "%02d %-3s %02d  %02d:%02d:%02d", 19 characters
    std::string toName;
    std::string fromName;
    std::string subject;
};

// The fixed part, then date (cut to 19), to-name and from-name (cut to 35)
// and subject (cut to 71), each with its NUL.
std::string EncodePackedMessageHeader(const PackedMessageHeader &header);
// The same appended to `out`.
void AppendPackedMessageHeader(std::string &out, const PackedMessageHeader &header);

// Decodes the 14 fixed bytes of a packed message header (type, addresses,
// attribute, cost); the strings are left empty.  False when fewer than 14
// bytes are given.
bool DecodePackedMessageFixed(const void *data, size_t size, PackedMessageHeader &out);

// Reads one packed message header as the export reads it: false when the
// 14 fixed bytes cannot all be read (the two zero bytes that end a packet
// are shorter); the message type is not checked.  The strings are read
// with ReadField and the limits date 20, names and subject 127; the stream
// is left at the first byte of the message text.
bool ReadPackedMessageHeader(FILE *packet, PackedMessageHeader &out);

// Field limits of ReadPackedMessageHeader.
inline constexpr size_t kReadDateLimit = 20;
inline constexpr size_t kReadTextFieldLimit = 127;

// Reads bytes up to and including a terminating NUL, storing at most
// `limit` of them in `out`; a longer field is cut there and its remainder
// stays in the stream.  The end of the file ends the field.  Returns the
// number of characters stored.
size_t ReadField(FILE *stream, std::string &out, size_t limit);

struct StoredMessageHeader {
    std::string fromName;  // 36-byte fields: at most 35 characters are written
    std::string toName;
    std::string subject;  // 72-byte field: at most 71 characters are written
    std::string date;     // 20-byte field: at most 19 characters are written
    uint16_t timesRead = 0;
    uint16_t destNode = 0;
    uint16_t origNode = 0;
    uint16_t cost = 0;
    uint16_t origNet = 0;
    uint16_t destNet = 0;
    // Zones and points of later revisions of the format, kept as they are
    // (zones and points travel in the INTL, FMPT and TOPT kludges).
    uint8_t revisionFields[8] = {};
    uint16_t replyTo = 0;
    uint16_t attribute = 0;
    uint16_t nextReply = 0;
};

// The 190 header bytes; every text field is cut so that it keeps a NUL.
std::string EncodeStoredMessageHeader(const StoredMessageHeader &header);
// False when fewer than 190 bytes are given.  A text field without NUL is
// taken whole (all bytes of its width).
bool DecodeStoredMessageHeader(const void *data, size_t size, StoredMessageHeader &out);
// Reads 190 bytes from the stream and decodes them; false when short.
bool ReadStoredMessageHeader(FILE *message, StoredMessageHeader &out);
// Writes the 190 bytes at the current position (a new file, or in place
// after a rewind to mark a message as sent); false on a write error.
bool WriteStoredMessageHeader(FILE *message, const StoredMessageHeader &header);

}  // namespace qv
