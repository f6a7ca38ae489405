// junk_patterns.cpp - wildcard, text and category tests of the junk filter.

#include "import/junk_patterns.h"

#include "common/text.h"

namespace qv {

namespace {

// One part (local part or domain) of an address against its pattern.
bool MatchPart(std::string_view pattern, std::string_view part) {
    // The leading star is tested first, so in "*ab*" the second star is an ordinary character that
    // the part must really end with. A lone "*" leaves an empty tail and matches every part, even
    // an empty one.
    if (pattern.starts_with('*')) {
        std::string_view tail = pattern.substr(1);
        // The size test must come first: with a tail longer than the part, the unsigned
        // subtraction would wrap and substr would throw.
        return tail.size() <= part.size() &&
               EqualsNoCase(part.substr(part.size() - tail.size()), tail);
    }
    if (pattern.ends_with('*')) {
        std::string_view head = pattern.substr(0, pattern.size() - 1);
        return head.size() <= part.size() && EqualsNoCase(part.substr(0, head.size()), head);
    }
    return EqualsNoCase(pattern, part);
}

}  // namespace

bool ContainsText(std::string_view pattern, std::string_view text) {
    if (pattern.empty() || pattern.size() > text.size()) return false;
    return FindNoCase(text, pattern) != std::string_view::npos;
}

bool MatchAddressPattern(std::string_view pattern, std::string_view address) {
    // Both sides split at their first "@", so a second one belongs to the domain. "bulk*@*" takes
    // any local part beginning with "bulk", at any domain.
    size_t patternAt = pattern.find('@');
    size_t addressAt = address.find('@');
    bool patternHasAt = patternAt != std::string_view::npos;
    if (patternHasAt != (addressAt != std::string_view::npos)) return false;
    if (!patternHasAt) return MatchPart(pattern, address);
    return MatchPart(pattern.substr(0, patternAt), address.substr(0, addressAt)) &&
           MatchPart(pattern.substr(patternAt + 1), address.substr(addressAt + 1));
}

bool JunkEntryApplies(JunkCategoryKind category, bool news) {
    switch (category) {
        case JunkCategoryKind::Email:
            return !news;
        case JunkCategoryKind::News:
            return news;
        case JunkCategoryKind::All:
            return true;
        case JunkCategoryKind::None:
            // Falls to the false below, as does a value outside the enumeration.
            break;
    }
    return false;
}

bool ScanBodyForJunk(const GatewayConfig &config, std::string_view line) {
    if (line.empty()) return false;
    // The fixed false means mail, so News entries are skipped here.
    for (const JunkEntry &entry : config.JunkStr)
        if (JunkEntryApplies(entry.category, false) && ContainsText(entry.pattern, line))
            return true;
    return false;
}

}  // namespace qv
