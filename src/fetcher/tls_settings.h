// tls_settings.h - how kerlo secures a connection: the TLS mode of each
// server (POPTLS, SMTPTLS, NNTPTLS), the certificate authorities to trust
// (the system store, or TLSCAFILE) and the certificates pinned by their
// SHA-256 fingerprint (TLSFINGERPRINT), and the parsers of those values.
// Nothing here prints.

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum class TlsMode {
    No,        // plain text, as the protocols always spoke
    StartTls,  // plain connection, switched to TLS by the protocol's command
    Implicit,  // TLS from the first byte (ports 995, 465, 563)
};

struct TlsSettings {
    // A file of trusted authorities (PEM) instead of the system store.
    std::string cafile;
    // Pinned server certificates: SHA-256 of the certificate, 64 lower-case
    // hexadecimal digits each.  When any is set, the certificate must match
    // one of them and is not checked against an authority.
    std::vector<std::string> fingerprints;
};

// "No", "STARTTLS" or "Yes" (case ignored); false for anything else.
bool parsetlsmode(std::string_view text, TlsMode &mode);

// A SHA-256 fingerprint as 64 hexadecimal digits, pairs optionally
// separated by colons ("AB:CD:..."), case ignored.  The normalised form (64
// lower-case digits) goes to `out`; false when the text is no fingerprint.
bool parsefingerprint(std::string_view text, std::string &out);

// The port a server setting without a port of its own uses.
inline unsigned serverport(TlsMode mode, unsigned plainPort, unsigned tlsPort) {
    return mode == TlsMode::Implicit ? tlsPort : plainPort;
}

}  // namespace qv
