// message_tokens.h - unique tokens that test messages carry, so that a test
// can find every message again wherever it went (a SOUP file, a server's
// spool, a packet) and count the copies.

#pragma once

#include <map>
#include <string>
#include <string_view>

namespace qvtest {

// The token of message `n`: "QVTOKEN-<tag>-<n>".
std::string Token(std::string_view tag, int n);

// Adds every token found in `text` to `counts`.
void CountTokens(std::string_view text, std::map<std::string, int> &counts);

// Adds the tokens of every message file that the packet directory's AREAS
// (or the import's work file AREAS.QVW) lists (`soupDir` ends in "/");
// files not listed are never imported and do not count.
void CountListedSoupTokens(const std::string &soupDir, std::map<std::string, int> &counts);
// The same for the reply files that REPLIES lists.
void CountListedReplyTokens(const std::string &soupDir, std::map<std::string, int> &counts);

}  // namespace qvtest
