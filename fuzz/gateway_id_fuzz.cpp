// gateway_id_fuzz.cpp - identifier mapping on arbitrary text: recognition
// of gateway identifiers, the MSGID/REPLY value parse and the kludge and
// Message-ID forms.  A recognised identifier must map back to a
// Message-ID that is recognised as the same address and serial.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ftn/msg_id.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    static const qv::FidoDomainEntry kDomains[] = {{1, 6, "#fidonet.example.net"},
                                                   {7, 7, "fido.example.com"}};
    const qv::FidoIdOptions config{kDomains, {2, 292, 1, 0}, false};

    qv::FidoIdForm form = qv::FidoIdFormOf(text, config);
    std::string line = qv::FormatImportIdKludge("MSGID", text, form, config);
    if (line.find('\r') != line.size() - 1) std::abort();
    if (form.recognised && form.address.zone != 7) {
        std::string id = qv::FormatMessageId("", form.serial, form.address, config);
        qv::FidoIdForm back = qv::FidoIdFormOf(id.substr(1, id.size() - 2), config);
        if (!back.recognised || !(back.address == form.address) || back.serial != form.serial)
            std::abort();
    }

    qv::MsgIdInfo info;
    qv::ParseMsgIdKludge(text, info);
    std::string id = qv::FormatMessageId(info.text, info.serial, info.address, config);
    if (id.find('\n') != std::string::npos || id.find('\r') != std::string::npos) std::abort();
    return 0;
}
