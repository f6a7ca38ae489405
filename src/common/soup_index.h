// soup_index.h - the index files of a SOUP packet directory: AREAS (written
// by the fetcher, read by the gateway's import) and REPLIES (written by the
// gateway, read by the fetcher's posters), their format letters and kinds,
// and genfname, which numbers the fetcher's message files.
//
// An index line is "prefix TAB second-field TAB encoding LF".  The prefix
// names the message file (prefix + ".MSG" in the packet directory); the
// second field is the area name in AREAS and the kind word ("mail" or
// "news") in REPLIES; the first character of the encoding is the format
// letter.  Nothing here prints; callers report bad lines.

#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace qv {

// Format letters of a SOUP message file.
enum class SoupFormat : char {
    RnewsBatch = 'u',  // "#! rnews N" line, then N bytes; news
    Mailbox = 'm',     // messages after "From " separator lines; mail
    Mmdf = 'M',        // messages between runs of four Ctrl-A bytes; mail
    BinaryMail = 'b',  // 4-byte big-endian length, then the message; mail
    BinaryNews = 'B',  // as "b"; news
};

// Kind of a SOUP area or reply file; the values are the gateway's message
// kinds 0 mail and 1 news.
enum class SoupKind : uint8_t { Mail = 0, News = 1 };

// One index line cut into its three fields.  `encoding` keeps whatever
// followed the second TAB, a trailing line end excepted.
struct SoupIndexLine {
    std::string prefix;
    std::string second;  // area name (AREAS) or kind word (REPLIES)
    std::string encoding;
};

// Cuts `line` at its first TAB and at the next TAB after it.  False (and
// `out` unchanged) when the line does not hold two TABs.  A trailing LF or
// CR LF is not part of the encoding field.
bool SplitSoupIndexLine(std::string_view line, SoupIndexLine &out);

// The format of a format letter; false for any other letter.
bool SoupFormatFromLetter(char letter, SoupFormat &out);
// The kind a format letter implies: "u" and "B" news, "m", "M", "b" mail.
SoupKind SoupFormatKind(SoupFormat format);

// The gateway's reading of an AREAS line: format and kind of the message
// file.  The kind is the letter's kind, overridden by a third character
// "m" (mail) or "n" (news) of the encoding; an area named "Email" (any
// case) is always mail.  False when the format letter is unknown.
bool ClassifySoupArea(const SoupIndexLine &line, SoupFormat &format, SoupKind &kind);

// Reads one index line of any length from `file` into `line` without its
// line end, keeping its first `limit` characters and skipping the rest of
// the line, so a long line never turns into two index lines.  False at the
// end of the file when nothing was read.
bool ReadSoupIndexLine(FILE *file, size_t limit, std::string &line);

// Line forms as the programs write them:
//   fetcher, POP3 mail:      "%08lX\tEmail\tbn\n"
//   fetcher, one newsgroup:  "%08lX\t%s\tBn\n"
//   gateway, a reply file:   "MAIL%04X\tmail\tbn\n" / "NEWS%04X\tnews\tBn\n"
std::string FormatAreasMailLine(unsigned long fileNumber);
std::string FormatAreasNewsLine(unsigned long fileNumber, std::string_view group);
std::string FormatRepliesLine(SoupKind kind, uint16_t fileNumber);

// Appends one formatted line to the index file at `path` (AREAS or
// REPLIES), creating it when missing; lines of earlier runs stay in front.
// False when the file cannot be opened or the line not written completely.
bool AppendSoupIndexLine(const std::string &path, std::string_view line);

// The fetcher's message file numbering.  The directory part of `path`
// (everything up to and including its last "\" or "/"; nothing when it has
// none) followed by "%08lX.<ext>" for the first number from 0 whose file
// does not exist.  The name goes to `out`; the number is returned, or -1
// when every number is taken or the folder cannot be searched.  The name
// is only chosen, not created.
long genfname(std::string_view path, std::string_view ext, std::string &out);

}  // namespace qv
