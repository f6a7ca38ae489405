// header_scan.cpp - kludges, AREA and address lines at the start of a text.

#include "export/header_scan.h"

#include "common/crc32.h"
#include "common/limits.h"
#include "common/text.h"
#include "export/export_limits.h"

namespace qv {

namespace {

// Takes the control lines off the start of a message text, stores their values in the
// ExportMessage and finds where the body begins. ScanMessageHeader reads line by line and lets
// HandleLine classify each one; Kludge and AddressLine match a keyword and hand back the value
// behind it. The first line that is neither a header line nor a skipped empty line ends the scan,
// and the stream goes back to its start so that the body can be read whole. A text without a body
// gets a position at its end instead.
bool Kludge(std::string_view line, std::string_view keyword, std::string_view &value) {
    if (line.size() < 1 + keyword.size() || line[0] != '\x01' ||
        line.substr(1, keyword.size()) != keyword)
        return false;
    // The value starts right behind the keyword, so a blank that is not part of the keyword stays
    // in it: "MSGID:" leaves the one after the colon, "INTL " does not.
    value = line.substr(1 + keyword.size());
    return true;
}

bool AddressLine(std::string_view line, std::string_view keyword, std::string_view &value) {
    if (!StartsWithNoCase(line, keyword)) return false;
    value = line.substr(keyword.size());
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    return true;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsAsciiSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsAsciiSpace(text.back())) text.remove_suffix(1);
    return text;
}

void ReadFlags(std::string_view value, ExportMessage &msg) {
    size_t pos = 0;
    while (pos < value.size()) {
        while (pos < value.size() && value[pos] == ' ') pos++;
        size_t start = pos;
        while (pos < value.size() && value[pos] != ' ') pos++;
        std::string_view word = value.substr(start, pos - start);
        if (EqualsNoCase(word, "KFS")) msg.kill = true;
        if (EqualsNoCase(word, "TFS")) msg.truncate = true;
    }
}

// "IBMPC 2" becomes "IBMPC#2": a level after the last blank.
std::string CharsetText(std::string_view value) {
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    std::string text = CopyCut(value, kMaxText);
    size_t blank = text.rfind(' ');
    // Only a digit right behind the last blank makes a level; "IBMPC" and "IBMPC " stay as they
    // are.
    if (blank != std::string::npos && blank + 1 < text.size() && IsAsciiDigit(text[blank + 1]))
        text[blank] = '#';
    return text;
}

void AddRecipient(const HeaderScanOptions &options, ExportMessage &msg, RecipientKind kind,
                  std::string_view value) {
    size_t maxTo = options.maxTo == 0 ? kMaxExportTo : options.maxTo;
    // Outside UUCP mode the message's recipient address takes one of the places: with maxTo 3 the
    // list holds two entries, in UUCP mode three.
    size_t limit = maxTo + (msg.uucpMode ? 1 : 0) - 1;
    if (msg.recipients.size() < limit)
        msg.recipients.push_back({kind, CopyCut(value, kMaxText)});
    else
        msg.recipientLimitHit = true;
}

// Handles one header line; false when the line is not a header line.
// `address` tells an address line, which arms the empty-line skip.
bool HandleLine(std::string_view line, const HeaderScanOptions &options, ExportMessage &msg,
                bool &address) {
    address = false;
    std::string_view value;
    // Any line that starts with this byte is a header line, even when no keyword matches, so
    // unknown kludges are dropped instead of starting the body.
    if (!line.empty() && line[0] == '\x01') {
        if (Kludge(line, "INTL ", value)) {
            ScanIntl(value, msg.destination, msg.origin);
        } else if (Kludge(line, "FMPT ", value)) {
            size_t pos = 0;
            ScanShort(value, pos, msg.origin.point);
        } else if (Kludge(line, "TOPT ", value)) {
            size_t pos = 0;
            ScanShort(value, pos, msg.destination.point);
        } else if (Kludge(line, "FLAGS ", value)) {
            ReadFlags(value, msg);
        } else if (Kludge(line, "MSGID:", value)) {
            ParseMsgIdKludge(value, msg.msgid);
            msg.msgidRead = true;
        } else if (Kludge(line, "REPLY:", value)) {
            ParseMsgIdKludge(value, msg.reply);
        } else if (Kludge(line, "CHRS:", value)) {
            msg.chrs = CharsetText(value);
        }
        return true;
    }
    if (line.starts_with("AREA:")) {
        msg.area = CopyCut(Trim(line.substr(5)), kMaxText);
        return true;
    }
    // Kludges and AREA are recognized for every target, but for mail that is not the gateway's own
    // a line such as "To: x" is already body text.
    if (!options.ownTarget) return false;
    address = true;
    if (AddressLine(line, "To:", value)) {
        AddRecipient(options, msg, RecipientKind::To, value);
    } else if (AddressLine(line, "Copy:", value)) {
        AddRecipient(options, msg, RecipientKind::Cc, value);
    } else if (AddressLine(line, "BCopy:", value)) {
        AddRecipient(options, msg, RecipientKind::Bcc, value);
    } else if (AddressLine(line, "From:", value)) {
        msg.fromAddress = CopyCut(value, kMaxText);
    } else if (AddressLine(line, "XPost:", value)) {
        size_t maxXPost = options.maxXPost == 0 ? kMaxExportXPost : options.maxXPost;
        if (msg.newsgroups.size() < maxXPost)
            msg.newsgroups.push_back(CopyCut(Trim(value), kMaxText));
        else
            msg.newsgroupLimitHit = true;
    } else {
        address = false;
        return false;
    }
    return true;
}

// Where the body of a text that ended at the stream's position begins: on
// its terminating NUL, so the body reads as empty and ends there.
int64_t EndOfText(FidoStream &stream) {
    int64_t end = stream.Tell();
    // A text that ended on its NUL has the stream one byte behind it: with the NUL at offset 40,
    // Tell gives 41 and the body starts at 40. Peek is used because it gives -1 at the end of the
    // file, which a NUL cannot be mistaken for.
    if (end > 0 && stream.Seek(end - 1) && stream.Peek() == 0) return end - 1;
    // Undoes the step back when the text ended without a NUL.
    stream.Seek(end);
    return end;
}

}  // namespace

void ScanMessageHeader(FidoStream &stream, const HeaderScanOptions &options, ExportMessage &msg) {
    std::string line;
    bool armed = false;
    for (;;) {
        int64_t lineStart = stream.Tell();
        TextLine r = ReadTextLine(stream, line, kMaxKludgeLine);
        // This comes before the line is classified, so the first body line and a skipped empty
        // line count in the hash too.
        msg.hash ^= Crc32(line);
        bool address = false;
        bool header = HandleLine(line, options, msg, address);
        if (header) {
            armed = armed || address;
            // The result of the skip replaces Cut, so a text that ends within the dropped rest
            // still ends the scan.
            if (r == TextLine::Cut) r = SkipTextLine(stream);
            if (r == TextLine::End) break;
            continue;
        }
        // One empty line after address lines is taken as their separator: "To: a", "", "Hi" gives
        // a body starting at "Hi". A second empty line, or one after kludges alone, belongs to the
        // body.
        if (line.empty() && armed && r != TextLine::End) {
            armed = false;
            continue;
        }
        // An empty line that ended in a carriage return is body text; an empty one at the end of
        // the text means there is no body.
        if (!line.empty() || r != TextLine::End) {
            msg.bodyStart = lineStart;
            stream.Seek(lineStart);
            return;
        }
        break;
    }
    msg.bodyStart = EndOfText(stream);
    stream.Seek(msg.bodyStart);
}

}  // namespace qv
