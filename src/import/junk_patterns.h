// junk_patterns.h - the pattern tests of the junk filter: the address
// wildcard of JunkFrom, the text search of JunkSubj and JunkStr, the
// category filter of every junk entry, and the scan of mail body lines for
// JunkStr texts.  Pure functions; they print nothing.

#pragma once

#include <string_view>

#include "frame/gateway_config.h"

namespace qv {

// True when `pattern` occurs in `text` without regard to case; false for an
// empty pattern or one longer than the text.
bool ContainsText(std::string_view pattern, std::string_view text);

// The JunkFrom wildcard: local part and domain each match exactly, or by a
// leading "*" (the rest ends the address's part) or a trailing "*" (the
// rest begins it), without regard to case.  A pattern with "@" never
// matches an address without one, and the other way round.
bool MatchAddressPattern(std::string_view pattern, std::string_view address);

// Whether an entry of `category` takes part in the tests of a message whose
// AREAS kind is news (`news`) or mail.  Entries read under the category
// None take part in no test at all, neither the header tests nor the body
// scan.
bool JunkEntryApplies(JunkCategoryKind category, bool news);

// One non-empty body line of a mail, not consumed as attachment data:
// true when a JunkStr entry (Email or All) occurs in it.  The caller sets
// the junk reason "body" and stops scanning.
bool ScanBodyForJunk(const GatewayConfig &config, std::string_view line);

}  // namespace qv
