// msg_id.cpp - MSGID/REPLY values, Internet identifiers and their mapping.

#include "ftn/msg_id.h"

#include <cstdlib>

#include "common/crc32.h"
#include "common/limits.h"
#include "common/number_text.h"
#include "common/text.h"
#include "ftn/fido_domain.h"

namespace qv {

namespace {

// Reads "%hu:%hu/%hu.%hu" as far as it goes; parts not present keep their
// values in `addr`.
void ReadAddressParts(std::string_view text, FtnAddress &addr) {
    uint16_t *fields[] = {&addr.zone, &addr.net, &addr.node, &addr.point};
    const char separators[] = {':', '/', '.'};
    size_t pos = 0;
    for (int i = 0; i < 4; i++) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != separators[i - 1]) return;
            pos++;
        }
        // The number conversion skips blanks and takes a sign, as scanf does.
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) pos++;
        bool negative = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
            negative = text[pos++] == '-';
        if (pos >= text.size() || !IsAsciiDigit(text[pos])) return;
        unsigned value = 0;
        for (; pos < text.size() && IsAsciiDigit(text[pos]); pos++)
            value = (value * 10 + static_cast<unsigned>(text[pos] - '0')) & 0xFFFFu;
        *fields[i] = static_cast<uint16_t>(negative ? (0x10000u - value) & 0xFFFFu : value);
    }
}

// Reads a hexadecimal number as "%lX" does (blanks, sign, "0x"); false when
// there is none.  A value beyond 32 bits keeps its low 32 bits.
bool ReadHexSerial(std::string_view text, uint32_t &serial) {
    std::string copy(text);
    const char *begin = copy.c_str();
    char *end = nullptr;
    unsigned long long value = std::strtoull(begin, &end, 16);
    if (end == begin) return false;
    serial = static_cast<uint32_t>(value);
    return true;
}

// Appends the text without control characters (line ends, NUL, Ctrl-A),
// stretch by stretch.
void AppendWithoutControls(std::string &out, std::string_view text) {
    size_t from = 0;
    for (size_t i = 0; i < text.size(); i++) {
        if (static_cast<unsigned char>(text[i]) >= 0x20) continue;
        out.append(text.substr(from, i - from));
        from = i + 1;
    }
    out.append(text.substr(from));
}

std::string WithoutControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendWithoutControls(out, text);
    return out;
}

// Decimal digits only, at most 32 bits.
bool ReadDecimalSerial(std::string_view text, uint32_t &serial) {
    if (text.empty()) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (!IsAsciiDigit(c)) return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > 0xFFFFFFFFu) return false;
    }
    serial = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

void ParseMsgIdKludge(std::string_view value, MsgIdInfo &info) {
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    size_t blank = value.find(' ');
    std::string_view origin = blank == std::string_view::npos ? value : value.substr(0, blank);
    std::string_view serialPart = blank == std::string_view::npos ? value : value.substr(blank + 1);

    info.text.clear();
    if (origin.find('@') != std::string_view::npos &&
        origin.find_first_of(":/") == std::string_view::npos)
        info.text = CopyCut(origin, kMaxText);
    else
        ReadAddressParts(origin, info.address);

    if (!ReadHexSerial(serialPart, info.serial)) info.serial = Crc32(serialPart);
}

std::string FormatMessageId(std::string_view text, uint32_t serial, const FtnAddress &address,
                            const FidoIdOptions &options) {
    if (!text.empty()) {
        std::string clean = WithoutControls(text);
        std::string out;
        if (clean.empty() || clean.front() != '<') out += '<';
        out += clean;
        if (clean.empty() || clean.back() != '>') out += '>';
        return out;
    }
    std::string domain = WithoutControls(FidoDomainForZone(options.domains, address.zone));
    char buf[32];
    std::snprintf(buf, sizeof buf, "<%lu@", static_cast<unsigned long>(serial));
    std::string out = buf;
    if (!domain.empty() && domain[0] == '#')
        out += FormatFtnDomain(address, std::string_view(domain).substr(1));
    else
        out += domain;
    out += '>';
    return out;
}

bool WriteMessageId(FILE *out, std::string_view text, uint32_t serial, const FtnAddress &address,
                    const FidoIdOptions &options) {
    std::string line = FormatMessageId(text, serial, address, options) + "\n";
    return std::fwrite(line.data(), 1, line.size(), out) == line.size();
}

bool GatewayIdToFido(std::string_view id, const FidoIdOptions &options, FtnAddress &address,
                     uint32_t &serial) {
    size_t at = id.find('@');
    if (at == std::string_view::npos) return false;
    std::string_view host = id.substr(at + 1);
    uint32_t number;
    if (!IsFidonetDomainHost(options.domains, host) || !ReadDecimalSerial(id.substr(0, at), number))
        return false;

    // The labels after the at sign, in the order p, f, n, z.  A letter that
    // is absent is passed over; each one present must be followed by ".".
    FtnAddress addr;
    uint16_t *fields[] = {&addr.point, &addr.node, &addr.net, &addr.zone};
    const char letters[] = {'p', 'f', 'n', 'z'};
    bool present[4] = {};
    size_t cursor = at;  // index into `id` of the at sign or of a "."
    for (int i = 0; i < 4; i++) {
        if (cursor + 1 >= id.size() || ToLowerAscii(id[cursor + 1]) != letters[i]) continue;
        size_t pos = cursor + 2;
        unsigned value = 0;
        for (; pos < id.size() && IsAsciiDigit(id[pos]); pos++)
            value = (value * 10 + static_cast<unsigned>(id[pos] - '0')) & 0xFFFFu;
        *fields[i] = static_cast<uint16_t>(value);
        present[i] = true;
        size_t dot = id.find('.', cursor + 2);
        if (dot == std::string_view::npos) return false;
        cursor = dot;
    }
    // Identifiers the gateway makes always name node, net and zone; a host
    // without them is some other host under the domain, not a MSGID.
    if (!present[1] || !present[2] || !present[3]) return false;
    address = addr;
    serial = number;
    return true;
}

FidoIdForm FidoIdFormOf(std::string_view id, const FidoIdOptions &options) {
    FidoIdForm form;
    form.recognised = GatewayIdToFido(id, options, form.address, form.serial);
    return form;
}

void AppendImportIdKludge(std::string &line, std::string_view keyword, std::string_view id,
                          const FidoIdForm &form, const FidoIdOptions &options) {
    line += '\x01';
    line += keyword;
    line += ": ";
    if (form.recognised) {
        AppendFtn4D(line, form.address);
        line += ' ';
        AppendHex8(line, form.serial);
    } else {
        uint32_t serial = Crc32(id);
        if (options.strict) {
            AppendFtn4D(line, options.gateway);
            line += ' ';
            AppendHex8(line, serial);
        } else {
            line += '<';
            AppendWithoutControls(line, id);
            line += "> ";
            AppendHex8(line, serial);
        }
    }
    line += '\r';
}

std::string FormatImportIdKludge(std::string_view keyword, std::string_view id,
                                 const FidoIdForm &form, const FidoIdOptions &options) {
    std::string line;
    AppendImportIdKludge(line, keyword, id, form, options);
    return line;
}

}  // namespace qv
