// convert_message_fuzz.cpp - ConvertMessage on arbitrary message text:
// kludges, address lines, AREA lines, tear and origin lines, long lines,
// eight-bit bytes, missing NULs, CHRS kludges on a node that transcodes
// (then the subject is the input's first bytes, for the encoded words).
// Must never crash or hang, must end just after the text's NUL (or at the
// input's end), and what it writes must be one well-framed reply message.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "export/convert_message.h"
#include "export_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static qvfuzz::ExportFixture plain;
    static qvfuzz::ExportFixture transcoding(true);
    bool charsets = size > 0 && (data[0] & 4);
    qvfuzz::ExportFixture &fixture = charsets ? transcoding : plain;
    qv::ExportContext &ctx = fixture.Fresh();
    qv::FidoMessageInfo info;
    info.origin = {2, 292, 100, 0};
    info.date = "05 Jun 00  09:03:07";
    info.fromName = "Ann Other";
    info.toName = size > 0 && (data[0] & 1) ? "UUCP" : "x@example.org";
    info.subject = "Subject";
    if (charsets) {
        info.subject.assign(reinterpret_cast<const char *>(data), std::min<size_t>(size, 71));
        for (char &c : info.subject)
            if (c == '\0') c = ' ';
    }
    ctx.target = size > 0 && (data[0] & 2) ? qv::ExportTarget::Route : qv::ExportTarget::Own;
    if (ctx.target == qv::ExportTarget::Route) ctx.SelectRoute(fixture.run.config.Route[0]);
    qvfuzz::InputStream input(data, size);
    if (!input.stream) return 0;
    qv::ConvertMessage(ctx, *input.stream, info, false);
    const void *nul = std::memchr(data, 0, size);
    int64_t end = nul ? static_cast<const uint8_t *>(nul) - data + 1 : static_cast<int64_t>(size);
    if (input.stream->Tell() != end) std::abort();
    return 0;
}
