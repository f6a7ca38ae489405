// nntp_answer.cpp - reading an NNTP answer line.

#include <cstring>
#include <string>

#include "common/printable_text.h"
#include "fetcher/dialogue.h"
#include "fetcher/nntp.h"

namespace qv {

int getnntpanswer(Socket &sock, KerloLog &log, int quiet, int *code) {
    std::string line;
    if (!readanswerline(sock, log, "NNTP", line)) return -1;
    // The answer stays in szOutBuf for the caller (GROUP numbers).
    std::memcpy(sock.szOutBuf, line.data(), line.size());
    sock.szOutBuf[line.size()] = 0;
    if (code != nullptr) *code = replycode(line);
    if (!line.empty() && (line[0] == '1' || line[0] == '2' || line[0] == '3')) return 0;
    if (!quiet) logprintf(log, "NNTP host returned error: %s", PrintableLine(line).c_str());
    return 1;
}

}  // namespace qv
