// list_template.cpp - placeholder substitution of list reply templates.

#include "lists/list_template.h"

#include <algorithm>
#include <vector>

#include "lists/list_limits.h"

namespace qv {

namespace {

// Puts list and member values in place of the placeholders of a reply template. FillListTemplate
// cuts the text into lines, or shorter pieces where a line is long, and FillTemplatePiece fills
// each piece under a length limit. These names and the values from ListReplyValues are matched by
// index alone, so both must keep the same order.
const std::string_view kPlaceholders[kListPlaceholderCount] = {
    "@LISTNAME@", "@LISTADDRESS@", "@LISTAREA@",   "@YOURNAME@",
    "@YOURADDRESS@", "@PASSWORD@", "@KEEPERNAME@", "@KEEPERADDRESS@"};

constexpr std::string_view kUnknown = "[unknown]";

// A stretch of a piece: template text, or a value put in (not searched).
struct Stretch {
    std::string text;
    // Keeps values from being searched: a member named "@PASSWORD@" appears as just that text.
    bool filled = false;
};

}  // namespace

ListPlaceholderValues ListReplyValues(const MailList &list, const ListUser &member) {
    return {list.name,       list.address,   list.area,       member.name, member.address,
            member.password, list.keeperName, list.keeperAddress};
}

std::string FillTemplatePiece(std::string_view piece, const ListPlaceholderValues &values) {
    std::vector<Stretch> stretches{{std::string(piece), false}};
    size_t length = piece.size();
    for (size_t p = 0; p < kListPlaceholderCount; p++) {
        std::string_view placeholder = kPlaceholders[p];
        // An absent value becomes "[unknown]", while an empty one simply removes the placeholder.
        std::string_view value = values[p] ? std::string_view(*values[p]) : kUnknown;
        bool full = false;
        for (size_t s = 0; s < stretches.size() && !full; s++) {
            if (stretches[s].filled) continue;
            size_t at = stretches[s].text.find(placeholder);
            if (at == std::string::npos) continue;
            // Tests the length of the whole piece: with 100 bytes, "@LISTNAME@" (10) and a 4-byte
            // name it becomes 94. Placeholders later in the table are still tried after one did
            // not fit.
            if (length - placeholder.size() + value.size() > kMaxListTemplateLine) {
                full = true;  // this placeholder's further occurrences stay
                continue;
            }
            length = length - placeholder.size() + value.size();
            // Copied before the resize below cuts it off.
            std::string after = stretches[s].text.substr(at + placeholder.size());
            stretches[s].text.resize(at);
            // Stretch s keeps the text before, s + 1 is the value and s + 2 the rest, so "Hi
            // @YOURNAME@!" becomes "Hi ", the name and "!".
            stretches.insert(stretches.begin() + static_cast<long>(s) + 1,
                             {{std::string(value), true}, {std::move(after), false}});
            // The next round looks at the text after the value.
        }
    }
    std::string out;
    out.reserve(length);
    for (const Stretch &s : stretches) out += s.text;
    return out;
}

std::string FillListTemplate(std::string_view text, const ListPlaceholderValues &values) {
    std::string out;
    while (!text.empty()) {
        size_t end = text.substr(0, kListTemplatePiece).find('\n');
        // The newline stays with its line and so counts towards the length limit.
        size_t take = end == std::string_view::npos ? std::min(text.size(), kListTemplatePiece)
                                                    : end + 1;
        out += FillTemplatePiece(text.substr(0, take), values);
        text.remove_prefix(take);
    }
    return out;
}

}  // namespace qv
