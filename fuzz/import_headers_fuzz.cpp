// import_headers_fuzz.cpp - the import header pass on one message: the line
// reader in header and body mode over a message file, every header parser,
// and quote recognition over the body.  Any input must be read without a
// crash, an overflow or a field beyond its limit.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "common/limits.h"
#include "frame/frame_limits.h"
#include "frame/gateway_config.h"
#include "import/header_fields.h"
#include "import/import_limits.h"
#include "import/message_line_reader.h"
#include "import/quote_recognizer.h"

namespace {

qv::GatewayConfig MakeConfig() {
    qv::GatewayConfig config;
    config.QuoteTo = true;
    config.QuoteChar.push_back({'>', 0, 5, 0, 3});
    config.QuoteChar.push_back({'|', 0, 2, 0, 0});
    config.QuoteMask = {"wrote:", "writes:", "schrieb"};
    return config;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const qv::GatewayConfig config = MakeConfig();
    static qv::MessageLineReader reader;
    static qv::ImportMessage fields;
    static qv::HeaderScratch scratch;
    static qv::QuoteRecognizer quotes;

    std::FILE *file = std::tmpfile();
    if (!file) return 0;
    if (size > 0 && std::fwrite(data, 1, size, file) != size) {
        std::fclose(file);
        return 0;
    }
    std::fflush(file);
    // The first byte picks where the message ends, so ranges that end in
    // the middle of a line or beyond the file are read too.
    uint64_t end = size + (size > 0 ? data[0] % 3 : 0);
    bool quotedPrintable = size > 1 && (data[1] & 1);
    reader.Forget();  // a new file, perhaps under the last one's descriptor
    reader.Open(fileno(file), 0, end);

    fields.Reset();
    bool inHeader = true;
    while (reader.ReadMessageLine(inHeader, quotedPrintable && !inHeader, false)) {
        std::string_view line = reader.Line();
        Check(line.size() <= qv::kMaxMessageLine);
        if (inHeader) {
            if (line.empty()) {
                inHeader = false;
                quotes.Reset("comp.test", &fields.crossPosted);
                continue;
            }
            qv::ApplyHeaderLine(line, "comp.test", fields, scratch);
        } else {
            quotes.BodyLine(line, config);
        }
    }
    quotes.Finish();
    std::fclose(file);

    for (const std::string *text :
         {&fields.senderAddress, &fields.senderName, &fields.recipientAddress,
          &fields.recipientName, &fields.replyAddress, &fields.replyName, &fields.subject,
          &fields.messageId, &fields.replyId, &fields.date.zone})
        Check(text->size() <= qv::kMaxText);
    Check(fields.mailPassword.size() <= qv::kMaxShortText);
    Check(fields.furtherRecipients.size() <= qv::kMaxImportRecipients);
    Check(fields.crossPosted.size() <= qv::kMaxImportGroups);
    Check(fields.date.day >= 1 && fields.date.day <= 31 && fields.date.month >= 1 &&
          fields.date.month <= 12);
    Check(fields.date.hour < 24 && fields.date.minute < 60 && fields.date.second <= 60);
    Check(quotes.Name().size() <= qv::kMaxText && quotes.Address().size() <= qv::kMaxText);
    return 0;
}
