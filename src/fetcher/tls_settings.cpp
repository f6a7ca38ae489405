// tls_settings.cpp - parsing the TLS mode and certificate fingerprints.

#include "fetcher/tls_settings.h"

#include "common/text.h"

namespace qv {

// Turns the text of TLS settings into the values the connection code works with. Both parsers
// write their output only on success, so a caller's earlier value survives a refused text.
bool parsetlsmode(std::string_view text, TlsMode &mode) {
    if (EqualsNoCase(text, "No")) {
        mode = TlsMode::No;
    } else if (EqualsNoCase(text, "STARTTLS")) {
        mode = TlsMode::StartTls;
    } else if (EqualsNoCase(text, "Yes")) {
        mode = TlsMode::Implicit;
    } else {
        return false;
    }
    return true;
}

// Collects the digits in lower case and drops the colons, because TlsChannel compares fingerprints
// with plain string equality. "AB:CD" passes the colon rule, while "A:BCD", "AB::CD" and "AB:"
// fail it.
bool parsefingerprint(std::string_view text, std::string &out) {
    std::string digits;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':') {
            // A colon only between two pairs of digits.
            if (digits.empty() || digits.size() % 2 != 0 || i + 1 == text.size() ||
                text[i + 1] == ':')
                return false;
            continue;
        }
        if (!IsAsciiHexDigit(c)) return false;
        digits.push_back(ToLowerAscii(c));
    }
    if (digits.size() != 64) return false;
    out = digits;
    return true;
}

}  // namespace qv
