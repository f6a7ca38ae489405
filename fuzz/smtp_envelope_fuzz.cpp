// smtp_envelope_fuzz.cpp - envelope addresses from arbitrary header texts.
// Every address taken must hold an at sign and no character that ends an
// address (blank, tab, line end, parentheses, angle brackets, NUL), since
// it goes into MAIL FROM:<...> and RCPT TO:<...> as it is.  Aborts on a
// violation.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fetcher/pop3.h"
#include "fetcher/smtp.h"

namespace {

void Check(const std::string &address) {
    bool ok = address.find('@') != std::string::npos;
    for (char c : address) ok = ok && !qv::isdelimiter(c);
    if (!ok) {
        std::fprintf(stderr, "smtp_envelope: bad address \"%s\"\n", address.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    qv::Envelope env;
    qv::processemail(text, true, false, env);
    qv::processemail(text, false, true, env);
    if (!env.fromemail.empty()) Check(env.fromemail);
    for (const std::string &a : env.emaillist) Check(a);
    if (env.emaillist.size() != env.fromBcc.size()) std::abort();
    return 0;
}
