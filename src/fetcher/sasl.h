// sasl.h - the login strings of the mail and news protocols, built with
// OpenSSL's encoders and digests: base64, SASL PLAIN (RFC 4616), XOAUTH2
// (the OAuth2 bearer-token login of the large providers) and the APOP
// digest of POP3 (RFC 1939).  They hold the secret: callers wipe them
// after use (wipesecret).

#pragma once

#include <string>
#include <string_view>

namespace qv {

std::string base64encode(std::string_view bytes);

// base64 of NUL user NUL password.
std::string saslplain(std::string_view user, std::string_view password);

// base64 of "user=<user>^Aauth=Bearer <token>^A^A".
std::string saslxoauth2(std::string_view user, std::string_view token);

// The "<...@...>" time stamp of a POP3 greeting, or empty when it has none.
std::string apoptimestamp(std::string_view greeting);

// The 32 lower-case hexadecimal digits of MD5(time stamp + password).
std::string apopdigest(std::string_view timestamp, std::string_view password);

}  // namespace qv
