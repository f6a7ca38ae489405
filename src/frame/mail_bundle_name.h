// mail_bundle_name.h - recognises the file names of Fidonet mail packets
// (*.PKT) and mail bundles (8 hex digits, then .SU0 to .SA9 and the like).

#pragma once

#include <string_view>

namespace qv {

// True for a packet or bundle name: more than 4 characters with "." as the
// fourth character from the end, and either an extension beginning ".PK",
// or a last character that is a hex digit after a week-day abbreviation
// (".SU", ".MO", ... case ignored) with, unless the name holds "*", at
// least 12 characters and eight hex digits before the ".".
bool IsMailBundleName(std::string_view name);

}  // namespace qv
