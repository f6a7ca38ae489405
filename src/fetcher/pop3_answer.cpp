// pop3_answer.cpp - classifying a POP3 server's answer and finding the
// sender address in a From header.

#include "common/printable_text.h"
#include "common/text.h"
#include "fetcher/dialogue.h"
#include "fetcher/pop3.h"

namespace qv {

// Sorts a server's answer line by its prefix, ignoring case, and cuts a sender address out of free
// header text by widening from the at sign to the nearest delimiters.
int getpopanswer(Socket &sock, KerloLog &log) {
    int n = sock.RecvTeol();
    if (n == 0) {
        logprintf(log, "Timeout - POP3 host did not answer\n");
        return -1;
    }
    if (n < 0) {
        socketerror(log, sock, "Receive");
        return -1;
    }
    std::string_view line(sock.szOutBuf, static_cast<size_t>(n));
    if (StartsWithNoCase(line, "+OK")) return POP_OK;
    if (StartsWithNoCase(line, "-ERR")) {
        logprintf(log, "POP3 host returned error: %s", PrintableLine(line).c_str());
        return POP_ERR;
    }
    logprintf(log, "POP3 host did not send valid answer\n");
    return -1;
}

bool isdelimiter(char c) {
    switch (c) {
        case '\0':
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '(':
        case ')':
        case '<':
        case '>':
            return true;
        default:
            return false;
    }
}

// For "Al <al@b>" the at sign is at 6, begin moves back to 4 and end stops at 8, giving "al@b".
std::string processemail(std::string_view text, size_t max) {
    size_t at = text.find('@');
    if (at == std::string_view::npos) return "unknown";
    size_t begin = at;
    while (begin > 0 && !isdelimiter(text[begin - 1])) --begin;
    size_t end = at + 1;
    while (end < text.size() && !isdelimiter(text[end])) ++end;
    size_t len = end - begin;
    // One place is kept back as for a terminating NUL: max 4 cuts "al@b" to "al@". A max of 0
    // means no limit and keeps max - 1 from wrapping around.
    if (max > 0 && len > max - 1) len = max - 1;
    return std::string(text.substr(begin, len));
}

}  // namespace qv
