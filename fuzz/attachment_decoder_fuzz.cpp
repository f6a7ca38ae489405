// attachment_decoder_fuzz.cpp - arbitrary bytes as an imported message
// through both passes of the attachment decoder (base64, UU,
// quoted-printable, boundaries, file names).  The first byte chooses the
// settings; decoded files land in a private temporary folder that is
// emptied after every input.  Traps when the decoder hands back a byte range
// outside the message or a subject of 72 characters or more.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "frame/gateway_config.h"
#include "frame/gateway_log.h"
#include "import/attachment_decoder.h"

namespace {

// Stands in for the receiver of decoded text and stores nothing. Its size must be set to the
// message length before a pass begins, since at the default 0 any non-empty range would trap.
struct CheckingSink : qv::AttachmentTextSink {
    size_t size = 0;
    void WriteAnnouncement(std::string_view text) override {
        if (text.empty()) __builtin_trap();
    }
    // Offsets count from the message start; an empty range and one ending exactly at size both
    // pass.
    void RestoreEncodedText(uint64_t begin, uint64_t end) override {
        if (begin > end || end > size) __builtin_trap();
    }
};

// The first call creates the folder and its two subfolders; later calls return the same path,
// ending in a slash.
const std::string &WorkDir() {
    // Never destroyed, so the exit handler below can still use it.
    static const std::string &dir = *new std::string([] {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/qvfuzzXXXXXX";
        // mkdtemp overwrites the X's in place, so it needs the string's own writable buffer.
        char *made = mkdtemp(pattern.data());
        if (made == nullptr) std::abort();
        std::string base = std::string(made) + "/";
        std::filesystem::create_directory(base + "in");
        std::filesystem::create_directory(base + "dec");
        std::atexit([] {
            std::error_code ec;
            // The error_code form keeps a failed removal from throwing inside an exit handler.
            std::filesystem::remove_all(WorkDir(), ec);
        });
        return base;
    }());
    return dir;
}

void RunPass(qv::AttachmentDecoder &decoder, const qv::AttachmentContext &context,
             qv::DecodePass pass, std::string_view message) {
    CheckingSink sink;
    sink.size = message.size();
    decoder.BeginPass(context, pass, &sink);
    std::string line;
    bool inHeader = true;
    size_t pos = 0;
    // Returns the next line without its newline and moves pos past it: "ab\ncd" yields "ab" with
    // pos 3, then "cd" with pos 5.
    auto physical = [&] {
        size_t nl = message.find('\n', pos);
        std::string_view part =
            message.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? message.size() : nl + 1;
        return part;
    };
    while (pos < message.size()) {
        // Taken before any joining, so begin to pos spans all the physical lines behind one
        // logical line.
        size_t begin = pos;
        line.assign(physical());
        if (inHeader) {
            if (line.empty()) {
                decoder.HeaderEnd();
                inHeader = false;
            } else {
                decoder.HeaderLine(line);
            }
            continue;
        }
        // Trailing spaces stay inside a UU block, where a space can be data.
        if (!decoder.InUuBlock())
            while (!line.empty() && line.back() == ' ') line.pop_back();
        // Soft breaks: "ab=" followed by "cd" becomes "abcd". On the last line the '=' is just
        // dropped, so the loop ends.
        while (decoder.QuotedPrintable() && !line.empty() && line.back() == '=') {
            line.pop_back();
            if (pos < message.size()) line.append(physical());
        }
        std::string_view text;
        qv::MimeLine result = decoder.BodyLine(line, begin, pos, text);
        // The following lines then go to HeaderLine until an empty one.
        if (result == qv::MimeLine::PartHeader) inHeader = true;
        if (result == qv::MimeLine::EndOfText) break;
    }
    // Reached after an early EndOfText too, and when the input stops inside a header.
    decoder.EndMessage();
    if (decoder.AttachmentSubject().size() >= 72) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    static qv::GatewayLog log;
    static qv::AttachmentDecoder decoder(log);
    const std::string &dir = WorkDir();
    uint8_t options = data[0];
    qv::GatewayConfig config;
    config.InboundDir = dir + "in/";
    config.DecodeDir = (options & 0x40) != 0 ? config.InboundDir : dir + "dec/";
    config.DecodeAll = (options & 0x08) != 0;
    // The remainder keeps the cast within 0 to 2 and shares bits with the flags: 0x45 gives mail
    // 0, news action 1, a news message and decoding into the inbound folder.
    config.AttachMail = static_cast<qv::AttachAction>(options % 3);
    config.AttachNews = static_cast<qv::AttachAction>((options >> 4) % 3);
    bool news = (options & 0x04) != 0, junk = (options & 0x80) != 0;
    bool wrongPassword = (options & 0x20) != 0;
    qv::AttachmentContext context =
        qv::MakeAttachmentContext(config, news, junk, false, wrongPassword);
    std::string_view message(reinterpret_cast<const char *>(data) + 1, size - 1);
    // Both passes use the same decoder, context and bytes, Scan first.
    RunPass(decoder, context, qv::DecodePass::Scan, message);
    RunPass(decoder, context, qv::DecodePass::Write, message);
    std::error_code ec;
    for (const char *sub : {"in", "dec"})
        for (const auto &entry : std::filesystem::directory_iterator(dir + sub, ec))
            std::filesystem::remove(entry.path(), ec);
    return 0;
}
