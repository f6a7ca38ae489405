// list_template.h - the body of an administrative list reply: a template
// file's text with the placeholders "@LISTNAME@", "@LISTADDRESS@",
// "@LISTAREA@", "@YOURNAME@", "@YOURADDRESS@", "@PASSWORD@",
// "@KEEPERNAME@" and "@KEEPERADDRESS@" filled in.  The text is taken in
// pieces of at most kListTemplatePiece characters (a longer line piece by
// piece); in each piece the placeholders are replaced in that order, each
// at all its occurrences, while the piece stays within
// kMaxListTemplateLine characters.  Replaced text is never searched again,
// so a name or address that holds a placeholder cannot bring another value
// (a password) into the reply.  A list value that is not set shows as
// "[unknown]".  Nothing here prints.

#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "frame/list_records.h"

namespace qv {

inline constexpr size_t kListPlaceholderCount = 8;

// The values of the placeholders, in their order; absent values show as
// "[unknown]".
using ListPlaceholderValues = std::array<std::optional<std::string>, kListPlaceholderCount>;

ListPlaceholderValues ListReplyValues(const MailList &list, const ListUser &member);

// One piece with its placeholders replaced.
std::string FillTemplatePiece(std::string_view piece, const ListPlaceholderValues &values);

// A whole template text, piece by piece.
std::string FillListTemplate(std::string_view text, const ListPlaceholderValues &values);

}  // namespace qv
