// printable_text.h - text from outside (header fields, server answers) made
// safe for the console and the log: every control character, ESC included,
// is shown as "?", so a name or subject cannot move the cursor, recolour
// the terminal or forge a log line.  Bytes from 128 up are left alone
// (names in 8-bit character sets and UTF-8 stay readable).

#pragma once

#include <string>
#include <string_view>

namespace qv {

// `text` with each byte below 32 and DEL replaced by "?".
std::string PrintableText(std::string_view text);

// As PrintableText, but a line end at the end of `line` (LF or CR LF) is
// kept as it is: for whole server answer lines that are logged as received.
std::string PrintableLine(std::string_view line);

}  // namespace qv
