// export_packet_fuzz.cpp - ExportPacket on arbitrary packet bytes: headers
// that lie, messages cut anywhere, fields and texts without NUL, kludges
// of any length.  Must never read past the input, hang or crash, and must
// leave the stream at the packet's end or a message boundary.

#include <cstdint>
#include <cstdlib>

#include "export/packet_reader.h"
#include "export_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static qvfuzz::ExportFixture fixture;
    qv::ExportContext &ctx = fixture.Fresh();
    // The first byte chooses whose packet it is.
    ctx.target = size > 0 && (data[0] & 1) ? qv::ExportTarget::Route : qv::ExportTarget::Unmatched;
    if (ctx.target == qv::ExportTarget::Route) ctx.SelectRoute(fixture.run.config.Route[0]);
    qvfuzz::InputStream input(data, size);
    if (!input.stream) return 0;
    qv::ExportPacket(ctx, *input.stream, false);
    if (input.stream->Tell() > static_cast<int64_t>(size)) std::abort();
    return 0;
}
