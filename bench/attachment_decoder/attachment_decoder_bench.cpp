// attachment_decoder_bench.cpp - throughput of the attachment decoder: a
// mail with a 16 MB base64 part and a 4 MB UU block goes through both
// passes (the second writes the files into a temporary folder).  Prints
// megabytes of message text per second for each pass.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "frame/gateway_config.h"
#include "frame/gateway_log.h"
#include "import/attachment_decoder.h"

namespace {

// Builds a synthetic multipart mail in memory, feeds it line by line to the attachment decoder in
// two passes and prints the speed of each. Base64Lines and UuLines make the encoded bodies, main
// wraps them in headers and boundaries, and RunPass splits the text into lines and follows the
// decoder's answers between header and body. One decoder and one context go through the scan pass
// first and the write pass second. Fixed seeds give every run the same text, so figures stay
// comparable.
std::string Base64Lines(size_t bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(bytes * 4 / 3 + bytes / 57 + 16);
    unsigned seed = 1;
    // Whole lines only: 16 MB is 294337 lines of 57 bytes, and the 7 bytes left over are dropped,
    // so no line needs "=" padding.
    for (size_t line = 0; line < bytes / 57; line++) {
        for (int i = 0; i < 76; i++) {
            seed = seed * 1103515245u + 12345u;
            // Takes bits 16 to 21, because the low bits of such a generator repeat quickly; the
            // mask matches the 64 characters of the alphabet.
            out.push_back(kAlphabet[(seed >> 16) & 63]);
        }
        out.push_back('\n');
    }
    return out;
}

std::string UuLines(size_t bytes) {
    std::string out;
    unsigned seed = 7;
    for (size_t line = 0; line < bytes / 45; line++) {
        // In UU encoding the first character is 32 plus the line's byte count: 32 + 45 = 77, "M".
        // The 60 characters that follow carry those 45 bytes.
        out.push_back('M');
        for (int i = 0; i < 60; i++) {
            seed = seed * 1103515245u + 12345u;
            // Gives "!" (33) to "_" (95), which leaves out the space and the backtick, the two
            // ways to write a zero.
            out.push_back(static_cast<char>('!' + ((seed >> 16) % 63)));
        }
        out.push_back('\n');
    }
    return out;
}

struct NullSink : qv::AttachmentTextSink {
    void WriteAnnouncement(std::string_view) override {}
    void RestoreEncodedText(uint64_t, uint64_t) override {}
};

double RunPass(qv::AttachmentDecoder &decoder, const qv::AttachmentContext &context,
               qv::DecodePass pass, std::string_view message) {
    NullSink sink;
    auto start = std::chrono::steady_clock::now();
    decoder.BeginPass(context, pass, &sink);
    bool inHeader = true;
    size_t pos = 0;
    while (pos < message.size()) {
        size_t nl = message.find('\n', pos);
        // A last line without a newline runs to the end of the text; pos then becomes size() + 1,
        // which still ends the loop.
        if (nl == std::string_view::npos) nl = message.size();
        std::string_view line = message.substr(pos, nl - pos);
        size_t begin = pos;
        pos = nl + 1;
        if (inHeader) {
            if (line.empty()) {
                decoder.HeaderEnd();
                inHeader = false;
            } else {
                decoder.HeaderLine(line);
            }
            continue;
        }
        std::string_view text;
        qv::MimeLine result = decoder.BodyLine(line, begin, pos, text);
        // After a boundary line the part's own headers follow, so lines go to HeaderLine again
        // until the next empty one.
        if (result == qv::MimeLine::PartHeader) inHeader = true;
        if (result == qv::MimeLine::EndOfText) break;
    }
    decoder.EndMessage();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return static_cast<double>(message.size()) / (1024.0 * 1024.0) / took.count();
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("qvbench" + std::to_string(::getpid()));
    fs::create_directories(dir);
    qv::GatewayConfig config;
    config.InboundDir = dir.string() + "/";
    config.DecodeDir = config.InboundDir;

    // The empty line before the second "--B" belongs to the boundary, and the lone backtick is the
    // zero-length line that closes UU data. Encoding makes the text about 27.1 MB, and the rates
    // are based on that size.
    std::string message =
        "From: a@b.example\nContent-Type: multipart/mixed; boundary=\"B\"\n\n--B\n"
        "Content-Type: application/octet-stream; name=\"big.bin\"\n"
        "Content-Transfer-Encoding: base64\n\n" +
        Base64Lines(16u << 20) + "\n--B\nContent-Type: text/plain\n\nbegin 644 big.uu\n" +
        UuLines(4u << 20) + "`\nend\n--B--\n";

    qv::GatewayLog log;
    qv::AttachmentDecoder decoder(log);
    qv::AttachmentContext context = qv::MakeAttachmentContext(config, false, false, false, false);
    double scan = RunPass(decoder, context, qv::DecodePass::Scan, message);
    double write = RunPass(decoder, context, qv::DecodePass::Write, message);
    std::printf("message %.1f MB: first pass %.1f MB/s, second pass (files written) %.1f MB/s\n",
                static_cast<double>(message.size()) / (1024.0 * 1024.0), scan, write);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
