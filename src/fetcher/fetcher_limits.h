// fetcher_limits.h - the fixed limits of kerlo: its socket's buffers and
// time limits, and the bounds of its four transfers (POP3, SMTP, NNTP).

#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace qv {

// Socket: line buffer and each receive buffer; one receive stores at most
// one byte less, so a line piece holds at most kSocketLineMax bytes.
inline constexpr size_t kSocketBufferSize = 16384;
inline constexpr int kSocketLineMax = 16383;
// Seconds each wait of a socket may take after construction and Close.
inline constexpr unsigned kSocketDefaultTimeout = 300;
// Line buffer and send buffer of the file-sending socket operations.
inline constexpr size_t kSocketFileLine = 8192;
inline constexpr size_t kSocketSendBuffer = 32768;
inline constexpr int kSocketLingerSeconds = 20;
inline constexpr int kSocketListenBacklog = 10;
// A receive of at least this many bytes may be part of streamed text: the
// socket then acknowledges it at once.
inline constexpr ssize_t kQuickAckBytes = 512;
// Peer name and address texts of a socket.
inline constexpr size_t kSocketPeerText = 128;

// TLS: the buffer OpenSSL reads whole records into (several records a
// receive), and the largest piece handed to one TLS write.
inline constexpr long kTlsReadBuffer = 1 << 17;
inline constexpr size_t kTlsWriteChunk = 1 << 20;

// Every transfer: seconds allowed for the connection and the greeting, then
// for every later answer; QUIT attempts on the closing path after a failure.
inline constexpr unsigned kConnectTimeout = 20;
inline constexpr unsigned kDialogueTimeout = 90;
inline constexpr int kMaxQuitAttempts = 3;

// Lines of one multi-line SMTP reply that are read before it is taken as
// ended (a server that never ends its reply cannot hold kerlo).
inline constexpr size_t kMaxReplyLines = 1000;
// Bytes of a multi-line reply kept (the EHLO capabilities, a refusal
// returned to the author); later lines are read and dropped.
inline constexpr size_t kMaxReplyText = 16384;

// TLSFINGERPRINT lines (pinned server certificates).
inline constexpr size_t kMaxFingerprints = 16;
// A password command line (POPPASSCMD ...): its words, the seconds it may
// run, and how much of its output is read (only the first line is used).
inline constexpr size_t kMaxPassCommand = 255;
inline constexpr size_t kMaxPassCommandWords = 64;
inline constexpr int kPassCommandSeconds = 30;
inline constexpr size_t kMaxPassCommandOutput = 16384;

// FETCHONLY addresses of the fetcher.
inline constexpr size_t kMaxFetchOnly = 512;
// The sender address extracted from a From header, terminator included.
inline constexpr size_t kMaxFromEmail = 128;
// Buffer of a message file being written while fetching.
inline constexpr size_t kFetchFileBuffer = 1 << 18;
// Rates: the current rate is sampled after this many received bytes, the
// average is shown once more than kRateAverageAfter bytes arrived.
inline constexpr uint32_t kRateSampleBytes = 5000;
inline constexpr uint64_t kRateAverageAfter = 10000;

// NNTP fetch: ARTICLE commands sent ahead of the answers (the answers come
// back in order, so the articles are stored exactly as one at a time would
// store them, without a round trip each).
inline constexpr long kArticleWindow = 16;

// A message to post is read into memory once when it is not larger than
// this; a larger one is read from its file for each use.
inline constexpr size_t kMaxMessageInMemory = 1 << 20;

// Lines of REPLIES and of the newsgroup list file; a REPLIES prefix (a
// file name without its ".MSG").
inline constexpr size_t kMaxIndexLine = 255;
inline constexpr size_t kMaxPrefix = 64;
// Recipients of one SMTP transaction: a message with more recipients is
// sent in several transactions (every server must take this many).
inline constexpr size_t kMaxRecipientsPerTransaction = 100;

}  // namespace qv
