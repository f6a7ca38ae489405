// charset_names.h - charset names as Internet messages give them, made into
// names that iconv opens: the RFC 2231 language part ("utf-8*en") and
// quotes go, and the few names in use that iconv does not know get its name
// for the same charset.  Also which names leave a text's charset open
// (none given, or US-ASCII while the bytes are not).  Prints nothing.

#pragma once

#include <string>
#include <string_view>

namespace qv {

// The iconv name of a MIME charset name; empty when the name is empty or
// longer than any charset name.
std::string IconvCharsetName(std::string_view mimeName);

// True when `mimeName` says nothing about eight-bit bytes: no name, or
// US-ASCII in one of its spellings.  Such text is read as UTF-8 when it is
// well-formed UTF-8 and as ISO-8859-1 otherwise.
bool IsUndeclaredCharset(std::string_view mimeName);

// Whether two charset names stand for the same charset in the spellings
// that are common (case, "-" and "_" ignored, the usual synonyms).
bool SameCharsetName(std::string_view a, std::string_view b);

}  // namespace qv
