// sasl.cpp - login strings through OpenSSL.

#include "fetcher/sasl.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "fetcher/password_command.h"

namespace qv {

// Builds the strings that carry a user name, password or token in a login. The two SASL builders
// join the raw fields, then EncodeAndWipe encodes them and wipes the plain copy. For APOP, the
// stamp cut from the greeting is the first half of what apopdigest hashes with the password.
std::string base64encode(std::string_view bytes) {
    // EVP_EncodeBlock ends its output with a NUL, hence the extra byte that resize cuts off: 5
    // bytes give 8 characters in a buffer of 9.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                            reinterpret_cast<const unsigned char *>(bytes.data()),
                            static_cast<int>(bytes.size()));
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}

namespace {

std::string EncodeAndWipe(std::string &raw) {
    std::string out = base64encode(raw);
    wipesecret(raw);
    return out;
}

}  // namespace

std::string saslplain(std::string_view user, std::string_view password) {
    std::string raw;
    // Full size up front: growing while appending would leave unwiped copies of the password in
    // freed memory.
    raw.reserve(user.size() + password.size() + 2);
    raw.push_back('\0');
    raw.append(user);
    raw.push_back('\0');
    raw.append(password);
    return EncodeAndWipe(raw);
}

std::string saslxoauth2(std::string_view user, std::string_view token) {
    std::string raw;
    raw.reserve(user.size() + token.size() + 24);
    // The literal is split after \x01 because the "a" of "auth" would otherwise be read as another
    // hex digit of the escape.
    raw.append("user=").append(user).append("\x01" "auth=Bearer ").append(token).append("\x01\x01");
    return EncodeAndWipe(raw);
}

std::string apoptimestamp(std::string_view greeting) {
    size_t open = greeting.find('<');
    if (open == std::string_view::npos) return "";
    // Just the first bracket pair is tried, and its brackets stay in the stamp.
    size_t close = greeting.find('>', open);
    if (close == std::string_view::npos) return "";
    std::string_view stamp = greeting.substr(open, close - open + 1);
    if (stamp.find('@') == std::string_view::npos) return "";
    return std::string(stamp);
}

std::string apopdigest(std::string_view timestamp, std::string_view password) {
    std::string raw;
    raw.reserve(timestamp.size() + password.size());
    raw.append(timestamp).append(password);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    bool ok = EVP_Digest(raw.data(), raw.size(), md, &len, EVP_md5(), nullptr) == 1;
    // Wiped before the result is checked, so a failed digest leaves no plain copy either.
    wipesecret(raw);
    if (!ok) return "";
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < len; ++i) {
        hex.push_back(kHex[md[i] >> 4]);
        hex.push_back(kHex[md[i] & 15]);
    }
    return hex;
}

}  // namespace qv
