// message_generator.h - Internet mail and news articles as a node's
// provider delivers them, for the import benchmark: full header blocks
// (Received chains, DKIM signatures, Path and References lines, some of
// them folded, some very long in one line), encoded words in names, text
// in ISO-8859-1, UTF-8 or quoted-printable, quoted text with "> " and with
// initials, long unbroken paragraph lines, signatures, and now and then a
// multipart message with a base64 attachment.  Lines end in LF, as the
// fetcher stores them.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_random.h"

namespace qv::bench {

struct Correspondent {
    std::string name;     // as written in a From or To header (may be an encoded word)
    std::string plain;    // the name for attribution lines
    std::string address;  // user@host
};

class MessageGenerator {
  public:
    // `users`: the node's users; most mail is addressed to them.
    MessageGenerator(uint64_t seed, std::vector<Correspondent> users);

    // One mail of about `size` bytes (never much less; a header block
    // larger than `size` is kept whole): its header block, up to and
    // including the empty line, into `head`, its body into `body`.
    void Mail(size_t size, bool multipart, std::string &head, std::string &body);
    // One article of newsgroup `group`, cross-posted now and then to others
    // of `groups`.
    void Article(const std::string &group, const std::vector<std::string> &groups, size_t size,
                 bool multipart, std::string &head, std::string &body);

  private:
    enum Charset { kLatin1, kUtf8, kQuotedPrintable, kCharsets };

    void BuildPools();
    std::string ProseLine(bool utf8, size_t minLength, size_t maxLength);
    const Correspondent &Sender();
    std::string Subject();
    void AppendDate(std::string &out);
    void AppendMessageId(const std::string &host, std::string &out);
    void AppendMimeHeaders(Charset charset, bool multipart, std::string &out);
    void AppendReferences(std::string &out);
    // Text body of about `size` bytes into `out`; returns its line count.
    size_t AppendText(Charset charset, const Correspondent &from, size_t size, std::string &out);
    size_t AppendBody(Charset charset, const Correspondent &from, bool multipart, size_t size,
                      std::string &out);

    BenchRandom random_;
    std::vector<Correspondent> users_;
    std::vector<Correspondent> senders_;
    std::vector<std::string> hosts_;
    std::vector<std::string> lines_[kCharsets];      // prose lines, by charset
    std::vector<std::string> longLines_[kCharsets];  // unbroken paragraphs
    std::vector<std::string> base64_;
    std::string boundary_;
    unsigned long counter_ = 0;
};

}  // namespace qv::bench
