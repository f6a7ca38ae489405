// message_tokens.cpp - making and counting message tokens.

#include "support/message_tokens.h"

#include <initializer_list>
#include <set>
#include <sstream>

#include "support/test_support.h"

namespace qvtest {
namespace {

constexpr std::string_view kTokenMark = "QVTOKEN-";

bool IsTokenChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
           c == '_';
}

}  // namespace

std::string Token(std::string_view tag, int n) {
    std::string t(kTokenMark);
    t.append(tag).append("-").append(std::to_string(n));
    return t;
}

void CountTokens(std::string_view text, std::map<std::string, int> &counts) {
    for (size_t at = text.find(kTokenMark); at != std::string_view::npos;
         at = text.find(kTokenMark, at + kTokenMark.size())) {
        size_t end = at + kTokenMark.size();
        while (end < text.size() && IsTokenChar(text[end])) ++end;
        counts[std::string(text.substr(at, end - at))]++;
    }
}

namespace {

// Counts the tokens of every message file listed in the index files
// `indexes`; a file listed in more than one is counted once.
void CountIndexedTokens(const std::string &soupDir, std::initializer_list<const char *> indexes,
                        std::map<std::string, int> &counts) {
    std::set<std::string> files;
    for (const char *index : indexes) {
        std::istringstream lines(ReadFile(soupDir + index));
        std::string line;
        while (std::getline(lines, line)) {
            size_t tab = line.find('\t');
            if (tab != std::string::npos) files.insert(line.substr(0, tab));
        }
    }
    for (const std::string &file : files) CountTokens(ReadFile(soupDir + file + ".MSG"), counts);
}

}  // namespace

// AREAS, and the import's work file of a run that was cut short.
void CountListedSoupTokens(const std::string &soupDir, std::map<std::string, int> &counts) {
    CountIndexedTokens(soupDir, {"AREAS", "AREAS.QVW"}, counts);
}

void CountListedReplyTokens(const std::string &soupDir, std::map<std::string, int> &counts) {
    CountIndexedTokens(soupDir, {"REPLIES"}, counts);
}

}  // namespace qvtest
