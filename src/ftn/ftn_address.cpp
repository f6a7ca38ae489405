// ftn_address.cpp - Fidonet address text forms and parsers.

#include "ftn/ftn_address.h"

#include <cstdio>
#include <utility>

#include "common/number_text.h"

namespace qv {

// Converts Fidonet addresses between FtnAddress and text. ParseFtnAddress keeps the numbers it
// could read and ignores what follows them, while ParseWholeFtnAddress takes the complete text or
// nothing. The 3D and 4D formatters share AppendZoneNetNode and differ in how they treat a zero
// point. ParseFtnDomainForm reads back the labels that FormatFtnDomain writes, but does not look
// at the domain behind them.
bool ParseFtnAddress(std::string_view text, FtnAddress &out) {
    out = FtnAddress{};
    std::string copy(text);  // sscanf needs a terminated string
    unsigned short zone = 0, net = 0, node = 0, point = 0;
    int found = std::sscanf(copy.c_str(), "%hu:%hu/%hu.%hu", &zone, &net, &node, &point);
    if (found >= 1) out.zone = zone;
    if (found >= 2) out.net = net;
    if (found >= 3) out.node = node;
    if (found >= 4) out.point = point;
    // For "2:5020" two numbers are found, so zone and net are set but the result is false. Empty
    // text makes sscanf return EOF, which is negative and passes none of the tests.
    return found >= 3;
}

namespace {

// Reads decimal digits at `pos` into a 16-bit number; false when there is
// no digit or the number is too large.
bool ReadNumber16(std::string_view text, size_t &pos, uint16_t &value) {
    size_t start = pos;
    unsigned long number = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        number = number * 10 + static_cast<unsigned long>(text[pos] - '0');
        // Checking after each digit keeps the number at 655359 or less, so a long run of digits
        // cannot overflow it.
        if (number > 0xFFFF) return false;
        pos++;
    }
    value = static_cast<uint16_t>(number);
    return pos > start;
}

// Moves `pos` only on a match, so after a failed try the caller can test for something else at the
// same place.
bool Expect(std::string_view text, size_t &pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    pos++;
    return true;
}

}  // namespace

bool ParseWholeFtnAddress(std::string_view text, FtnAddress &out) {
    out = FtnAddress{};
    // Parsing into a local address keeps the numbers of a half-read text out of `out`.
    FtnAddress addr;
    size_t pos = 0;
    if (!ReadNumber16(text, pos, addr.zone) || !Expect(text, pos, ':') ||
        !ReadNumber16(text, pos, addr.net) || !Expect(text, pos, '/') ||
        !ReadNumber16(text, pos, addr.node))
        return false;
    // The point may be absent, but a dot must have a number after it: "2:5020/100." is refused.
    if (Expect(text, pos, '.') && !ReadNumber16(text, pos, addr.point)) return false;
    if (pos < text.size() && text[pos] == '@') {
        pos++;
        while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t') pos++;
    }
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) pos++;
    // Only blanks may follow the domain, so "2:5020/100@fidonet x" fails here.
    if (pos != text.size()) return false;
    out = addr;
    return true;
}

void AppendZoneNetNode(std::string &out, const FtnAddress &addr) {
    AppendDecimal(out, addr.zone);
    out += ':';
    AppendDecimal(out, addr.net);
    out += '/';
    AppendDecimal(out, addr.node);
}

void AppendFtn4D(std::string &out, const FtnAddress &addr) {
    AppendZoneNetNode(out, addr);
    out += '.';
    AppendDecimal(out, addr.point);
}

std::string FormatFtn4D(const FtnAddress &addr) {
    std::string out;
    AppendFtn4D(out, addr);
    return out;
}

std::string FormatFtn3D(const FtnAddress &addr) {
    std::string out;
    AppendZoneNetNode(out, addr);
    if (addr.point != 0) {
        out += '.';
        AppendDecimal(out, addr.point);
    }
    return out;
}

std::string FormatFtnDomain(const FtnAddress &addr, std::string_view domain) {
    std::string out;
    if (addr.point != 0) {
        out += 'p';
        AppendDecimal(out, addr.point);
        out += '.';
    }
    // Node, net and zone are written even when 0, unlike the point. Point 7 of 2:5020/100 under
    // "fidonet.org" becomes "p7.f100.n5020.z2.fidonet.org".
    for (auto [letter, value] : {std::pair{'f', addr.node}, {'n', addr.net}, {'z', addr.zone}}) {
        out += letter;
        AppendDecimal(out, value);
        out += '.';
    }
    out += domain;
    return out;
}

// Decimal number at the start of a label, wrapping like an unsigned short.
static uint16_t LabelNumber(std::string_view label) {
    // Counting starts at 1 to skip the letter. The mask is applied at each digit, so "f65537"
    // gives 1, and a label without digits gives 0.
    unsigned value = 0;
    for (size_t i = 1; i < label.size() && label[i] >= '0' && label[i] <= '9'; i++)
        value = (value * 10 + static_cast<unsigned>(label[i] - '0')) & 0xFFFFu;
    return static_cast<uint16_t>(value);
}

FtnAddress ParseFtnDomainForm(std::string_view host) {
    FtnAddress addr;
    uint16_t *fields[] = {&addr.point, &addr.node, &addr.net, &addr.zone};
    const char letters[] = {'p', 'f', 'n', 'z'};
    size_t pos = 0;
    for (int i = 0; i < 4 && pos < host.size(); i++) {
        size_t dot = host.find('.', pos);
        std::string_view label =
            host.substr(pos, dot == std::string_view::npos ? host.npos : dot - pos);
        char first = label.empty() ? '\0' : label[0];
        if (first >= 'A' && first <= 'Z') first = static_cast<char>(first - 'A' + 'a');
        // `pos` stays where it is, so in "f100.n5020.z2" the missing "p" costs one round and the
        // point stays 0. A label that fits none of the letters left blocks the rest: "x.f1.n2.z3"
        // gives all zeros.
        if (first != letters[i]) continue;  // this label stays for the next letter
        *fields[i] = LabelNumber(label);
        if (dot == std::string_view::npos) break;
        pos = dot + 1;
    }
    return addr;
}

}  // namespace qv
