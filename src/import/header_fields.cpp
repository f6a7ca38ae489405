// header_fields.cpp - recognition of the header lines the gateway reads.

#include "import/header_fields.h"

#include <array>
#include <cstdint>

#include "common/limits.h"
#include "common/text.h"
#include "frame/frame_limits.h"

namespace qv {

namespace {

// Recognises one header line at a time and stores its value in the message's fields. FindHeader
// looks the name up in a constant table, and ApplyHeaderLine sends the rest of the line to the
// parser for that header, by way of ApplyAddressList for headers that hold addresses. The caller's
// HeaderScratch supplies the work buffers and a text limit; its buffers are overwritten from line
// to line, so results are kept in the fields. Those fields gather over the whole header, and
// X-Comment-To and References depend on what earlier lines have put there.
enum class Header {
    From,
    ReplyTo,
    To,
    Cc,
    Bcc,
    XCommentTo,
    XFrom,
    Sender,
    Subject,
    Date,
    MessageId,
    Organization,
    InReplyTo,
    References,
    Newsgroups,
    XMailPassword,
};

struct HeaderName {
    std::string_view name;
    Header header;
};

// Compared at the start of the line, without regard to case.  Every name
// ends in its colon, so at most one can match.
constexpr HeaderName kHeaders[] = {
    {"Bcc:", Header::Bcc},
    {"Cc:", Header::Cc},
    {"Date:", Header::Date},
    {"From:", Header::From},
    {"In-Reply-To:", Header::InReplyTo},
    {"Message-ID:", Header::MessageId},
    {"Newsgroups:", Header::Newsgroups},
    {"Organization:", Header::Organization},
    {"Reply-To:", Header::ReplyTo},
    {"References:", Header::References},
    {"Sender:", Header::Sender},
    {"Subject:", Header::Subject},
    {"To:", Header::To},
    {"X-Comment-To:", Header::XCommentTo},
    {"X-From:", Header::XFrom},
    {"X-MailPassword:", Header::XMailPassword},
};

// The index below subtracts "A" from the first letter, so a name beginning with anything else
// would fall outside the 26 ranges. The colon keeps a longer header name from matching a shorter
// one. A new entry that breaks either rule does not compile.
static_assert([] {
    for (const HeaderName &h : kHeaders)
        if (h.name[0] < 'A' || h.name[0] > 'Z' || h.name.back() != ':') return false;
    return true;
}());

// The entries of kHeaders whose names begin with each letter A to Z, so
// that a line is compared only with the names of its first letter.
struct NameRange {
    uint8_t begin = 0, end = 0;
};
// Names with the same first letter should stand together in the table, because a range runs from
// the first to the last of them. "R" gets begin 8 and end 10, for Reply-To and References. A
// letter without a header keeps 0 and 0, an empty range.
constexpr auto kByLetter = [] {
    std::array<NameRange, 26> ranges{};
    for (size_t i = 0; i < std::size(kHeaders); i++) {
        NameRange &r = ranges[static_cast<size_t>(kHeaders[i].name[0] - 'A')];
        // Equal ends mean that this letter has no entry yet, so only its first one sets the
        // beginning.
        if (r.begin == r.end) r.begin = static_cast<uint8_t>(i);
        r.end = static_cast<uint8_t>(i + 1);
    }
    return ranges;
}();

void AddFurther(ImportMessage &fields, RecipientKind kind, const AddressEntry &entry) {
    // Entries without an address, and those past the limit, are dropped silently. The first To
    // recipient has fields of its own and does not count towards the limit.
    if (entry.address.empty() || fields.furtherRecipients.size() >= kMaxImportRecipients) return;
    fields.furtherRecipients.push_back({kind, entry.address, entry.name});
}

void ApplyAddressList(Header header, std::string_view value, ImportMessage &fields,
                      HeaderScratch &scratch) {
    RemoveBackslashes(value, scratch.unescaped);
    // This is a view into the scratch buffer, so the buffer must stay unchanged until the list is
    // parsed.
    std::string_view list = scratch.unescaped;
    switch (header) {
        case Header::From:
        case Header::ReplyTo: {
            // Only the first entry is read, so further addresses in a From or Reply-To line are
            // ignored.
            ParseAddressEntry(list.substr(0, AddressEntryEnd(list, 0)), scratch.entry,
                              scratch.textLimit);
            bool from = header == Header::From;
            (from ? fields.senderAddress : fields.replyAddress) = scratch.entry.address;
            (from ? fields.senderName : fields.replyName) = scratch.entry.name;
            break;
        }
        case Header::To:
            ParseAddressList(
                list, scratch.entry,
                [&](size_t index, const AddressEntry &e) {
                    // The first address of a To line becomes the main recipient, replacing what
                    // was there; the others join the Cc and Bcc addresses in furtherRecipients.
                    if (index == 0) {
                        fields.recipientAddress = e.address;
                        fields.recipientName = e.name;
                    } else {
                        AddFurther(fields, RecipientKind::To, e);
                    }
                },
                scratch.textLimit);
            break;
        // Only Cc and Bcc get here, since ApplyHeaderLine passes just the five address headers.
        default: {
            RecipientKind kind = header == Header::Cc ? RecipientKind::Cc : RecipientKind::Bcc;
            ParseAddressList(
                list, scratch.entry,
                [&](size_t, const AddressEntry &e) { AddFurther(fields, kind, e); },
                scratch.textLimit);
            break;
        }
    }
}

// The entry of kHeaders that begins `line`, or null.
const HeaderName *FindHeader(std::string_view line) {
    if (line.empty()) return nullptr;
    char first = ToUpperAscii(line[0]);
    // Must come before the table lookup: a blank or a digit at the start of the line would give an
    // index outside the 26 letters.
    if (!IsAsciiUpper(first)) return nullptr;
    NameRange range = kByLetter[static_cast<size_t>(first - 'A')];
    for (size_t i = range.begin; i < range.end; i++)
        if (StartsWithNoCase(line, kHeaders[i].name)) return &kHeaders[i];
    return nullptr;
}

}  // namespace

// True means that the header's name is known, not that its value was usable or stored.
bool ApplyHeaderLine(std::string_view line, std::string_view areaName, ImportMessage &fields,
                     HeaderScratch &scratch) {
    const HeaderName *found = FindHeader(line);
    if (!found) return false;
    // The value begins right after the colon: "Subject: Hi" hands " Hi" to the parser, blank
    // included.
    std::string_view value = line.substr(found->name.size());
    switch (found->header) {
        case Header::From:
        case Header::ReplyTo:
        case Header::To:
        case Header::Cc:
        case Header::Bcc:
            ApplyAddressList(found->header, value, fields, scratch);
            break;
        case Header::XCommentTo:
            // Fills in a name only while there is none. A To line that comes later still
            // overwrites it.
            if (fields.recipientName.empty())
                ParsePlainValue(value, scratch.textLimit, fields.recipientName);
            break;
        case Header::XFrom:
            ParsePlainValue(value, kMaxText, fields.xFrom);
            break;
        case Header::Sender:
            ParsePlainValue(value, kMaxText, fields.sender);
            break;
        case Header::Subject:
            ParsePlainValue(value, scratch.textLimit, fields.subject);
            break;
        case Header::Date:
            RemoveBackslashes(value, scratch.unescaped);
            ParseDate(scratch.unescaped, fields.date);
            break;
        case Header::MessageId:
            RemoveBackslashes(value, scratch.unescaped);
            ParseIdentifier(scratch.unescaped, false, fields.messageId);
            break;
        case Header::Organization:
            ParsePlainValue(value, scratch.textLimit, fields.organization);
            break;
        case Header::InReplyTo:
            RemoveBackslashes(value, scratch.unescaped);
            ParseIdentifier(scratch.unescaped, true, fields.replyId);
            break;
        case Header::References:
            // References serves only while no reply identifier is known. In-Reply-To has no such
            // check and is parsed even after References has supplied one.
            if (fields.replyId.empty()) {
                RemoveBackslashes(value, scratch.unescaped);
                ParseIdentifier(scratch.unescaped, true, fields.replyId);
            }
            break;
        case Header::Newsgroups:
            ParseNewsgroups(value, areaName, fields.crossPosted);
            break;
        case Header::XMailPassword:
            ParsePlainValue(value, kMaxShortText, fields.mailPassword);
            break;
    }
    return true;
}

}  // namespace qv
