// quote_recognizer.cpp - quote introductions and quoted lines of a body.

#include "import/quote_recognizer.h"

#include "common/text.h"
#include "frame/find_word.h"
#include "import/import_limits.h"

namespace qv {

namespace {

// Any other byte, such as a digit, an at sign or a letter outside ASCII, makes CleanName reject
// the whole name.
bool IsNameChar(char c) {
    return IsAsciiAlpha(c) || c == ' ' || c == '"' || c == '\'' || c == ',' || c == '-' || c == '.';
}

// Shortest quote name and quote address that are believed.
constexpr size_t kMinQuoteName = 3;
constexpr size_t kMinQuoteAddress = 6;

// Quick test before the whole-word search, which most body lines fail:
// whether `mask` occurs at all, without regard to case.
bool MayContain(std::string_view line, std::string_view mask) {
    // Also keeps front() off an empty mask and the unsigned subtraction for `last` from wrapping.
    if (mask.empty() || mask.size() > line.size()) return false;
    char first = ToLowerAscii(mask.front());
    std::string_view rest = mask.substr(1);
    size_t last = line.size() - mask.size();
    for (size_t i = 0; i <= last; i++) {
        if (ToLowerAscii(line[i]) == first && EqualsNoCase(line.substr(i + 1, rest.size()), rest))
            return true;
    }
    return false;
}

}  // namespace

// Only the first occurrence of an entry's quote character counts, with nothing but blanks and
// letters before it. ' AO> text' has '>' at column 3, counted from 0, after 2 letters, so it fits
// an entry that allows column 3 and 2 letters. An entry that fails leaves the later ones to be
// tried.
bool QuoteRecognizer::IsQuoteLine(std::string_view line, const GatewayConfig &config) {
    for (const QuoteCharEntry &entry : config.QuoteChar) {
        size_t pos = line.find(entry.quoteChar);
        if (pos == std::string_view::npos) continue;
        if (pos < entry.columnLow || pos > entry.columnHigh) continue;
        size_t letters = 0;
        bool onlyLetters = true;
        for (size_t i = 0; i < pos; i++) {
            if (IsAsciiSpace(line[i])) continue;
            if (!IsAsciiAlpha(line[i])) {
                onlyLetters = false;
                break;
            }
            letters++;
        }
        if (onlyLetters && letters >= entry.lettersLow && letters <= entry.lettersHigh) return true;
    }
    return false;
}

// Copies neither argument: the group text and the vector must stay in place until the body is
// read. Groups added to the vector after this call are seen by CleanName.
void QuoteRecognizer::Reset(std::string_view group, const std::vector<std::string> *crossPosted) {
    group_ = group;
    crossPosted_ = crossPosted;
    name_.clear();
    address_.clear();
    pending_ = 0;
    accepted_ = false;
}

void QuoteRecognizer::Discard() {
    name_.clear();
    address_.clear();
    pending_ = 0;
}

void QuoteRecognizer::Finish() {
    if (!accepted_) Discard();
}

void QuoteRecognizer::CleanName() {
    bool valid = name_.size() >= kMinQuoteName;
    for (char c : name_) valid = valid && IsNameChar(c);
    if (!valid) {
        name_.clear();
        return;
    }
    // 'In comp.os Ann Other wrote:' names the group before the person.
    std::string_view groupFound;
    // The main group goes first; the cross-posted ones are searched only when it does not occur.
    size_t pos = FindWord(group_, name_);
    if (pos != std::string_view::npos) {
        groupFound = group_;
    } else if (crossPosted_) {
        for (const std::string &g : *crossPosted_) {
            pos = FindWord(g, name_);
            if (pos != std::string_view::npos) {
                groupFound = g;
                break;
            }
        }
    }
    if (pos == std::string_view::npos) return;
    // Everything up to the end of the group goes: in 'In comp.os Ann Other' the group is found at
    // 3, the cut is 10, then 11 after the blank, and 'Ann Other' is left.
    size_t cut = pos + groupFound.size();
    while (cut < name_.size() && name_[cut] == ' ') cut++;
    name_.erase(0, cut);
    if (name_.size() < kMinQuoteName) name_.clear();
}

bool QuoteRecognizer::TryMask(std::string_view line, std::string_view mask) {
    if (!MayContain(line, mask)) return false;
    size_t pos = FindWord(mask, line);
    if (pos == std::string_view::npos) return false;
    size_t end = pos;
    while (end > 0 && IsAsciiSpace(line[end - 1])) end--;
    size_t start = end;
    bool seenAt = false;
    while (start > 0 && end - start < kMaxQuoteIntro) {
        char c = line[start - 1];
        if (c == ',' || c == ';' || c == '=') break;
        if (IsAsciiSpace(c) && start >= 2 && IsAsciiSpace(line[start - 2])) break;
        // Left of the at sign a closing bracket belongs to something earlier; before the at sign
        // is met it may close the address itself.
        if (seenAt && (c == '>' || c == ')')) break;
        if (c == '@') seenAt = true;
        start--;
    }
    while (start < end && IsAsciiSpace(line[start])) start++;
    if (start == end) return false;

    RemoveBackslashes(line.substr(start, end - start), intro_);
    std::string_view intro = intro_;
    ParseAddressEntry(intro.substr(0, AddressEntryEnd(intro, 0)), entry_);
    address_ = entry_.address;
    name_ = entry_.name;
    CleanName();
    if (address_.size() < kMinQuoteAddress) address_.clear();
    if (name_.empty() && address_.empty()) return false;
    // Counting starts with the rest of this line, mask included: 'Ann Other wrote:' has 16
    // characters and ends its name at 9, so 7 are pending.
    pending_ = line.size() - end;
    return true;
}

void QuoteRecognizer::BodyLine(std::string_view line, const GatewayConfig &config) {
    if (accepted_ || line.empty()) return;
    bool quoteLine = IsQuoteLine(line, config);
    if (!name_.empty() || !address_.empty()) {
        if (quoteLine) {
            // The quoted line confirms the candidate, and from here on further body lines are
            // ignored, so a later introduction cannot replace it.
            accepted_ = true;
            return;
        }
        pending_ += line.size();
        if (pending_ > kMaxQuotePending) Discard();
    }
    // An introduction inside quoted text belongs to an older message and is not tried.
    if (quoteLine) return;
    for (const std::string &mask : config.QuoteMask)
        if (TryMask(line, mask)) break;
}

}  // namespace qv
