// fido_charset.h - Fidonet character sets: the names Fidonet software uses
// for them (FTS-5003 and the older IBMPC, +7_FIDO, ALT, MAC), the level the
// CHRS kludge writes after the name (1 seven-bit, 2 eight-bit, 4 UTF-8), and
// the name iconv opens them by.  A charset that is no Fidonet name but
// known to iconv serves as well when it can carry Fidonet text: UTF-8, one
// byte per character with ASCII kept as it is, or a seven-bit national set
// (the packed message's kludges, CR line ends and NUL ends must stay what
// they are).
// Prints nothing.

#pragma once

#include <string>
#include <string_view>

namespace qv {

struct FidoCharset {
    std::string chrsName;   // "CP866", "LATIN-1", "UTF-8"
    int level = 2;          // the CHRS level
    std::string iconvName;  // "CP866", "ISO-8859-1", "UTF-8"
    bool utf8 = false;      // characters of more than one byte: UTF-8
};

enum class FidoCharsetCheck { Ok, Unknown, Unsuitable };

// Looks up a charset by a Fidonet name ("IBMPC", "+7_FIDO", "CP866",
// "LATIN-1", "UTF-8"; without regard to case, the level after a blank or
// "#" ignored) or by a name iconv knows ("windows-1251", "koi8-r").
// Unknown: iconv knows it not; Unsuitable: it cannot carry Fidonet text.
FidoCharsetCheck LookUpFidoCharset(std::string_view name, FidoCharset &out);

// The CHRS kludge value: name, blank, level ("CP866 2", "UTF-8 4").
std::string ChrsKludgeValue(const FidoCharset &charset);

// The iconv name of the charset a CHRS value names ("IBMPC 2", "CP866#2",
// "LATIN-1 2", "UTF-8 4"); empty when it names no charset that is known
// and fit for Fidonet text.
std::string IconvNameOfChrs(std::string_view chrs);

}  // namespace qv
