// config_values.cpp - Yes/No, number, directory and path parsers.

#include "common/config_values.h"

#include <limits>

#include "common/text.h"

namespace qv {

// Turns configuration texts into switches, numbers and paths. The two public number parsers share
// ParseUnsigned and differ only in the maximum they pass; the path functions share one separator
// test and cut their results with CopyCut.
bool HasPathSeparator(std::string_view path) { return LastPathSeparator(path) != path.npos; }

bool EndsWithPathSeparator(std::string_view path) {
    return !path.empty() && IsPathSeparator(path.back());
}

size_t LastPathSeparator(std::string_view path) { return path.find_last_of("\\/"); }

bool ParseYesNo(std::string_view text, bool &value) {
    // Any text other than "Yes" has already set `value` to false here, so the second comparison
    // decides only between success and failure.
    value = EqualsNoCase(text, "Yes");
    return value || EqualsNoCase(text, "No");
}

namespace {

bool ParseUnsigned(std::string_view text, uint64_t max, uint64_t &value) {
    value = 0;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) i++;
    if (i == text.size() || !IsAsciiDigit(text[i])) return false;
    uint64_t number = 0;
    for (; i < text.size() && IsAsciiDigit(text[i]); i++) {
        number = number * 10 + static_cast<uint64_t>(text[i] - '0');
        // Checking after each digit keeps the number at or below max * 10 + 9, which cannot wrap
        // 64 bits. With a 16-bit maximum, "65536" passes as 6553, becomes 65536 and fails.
        if (number > max) return false;
    }
    value = number;
    return true;
}

}  // namespace

bool ParseUnsigned16(std::string_view text, uint16_t &value) {
    uint64_t number = 0;
    bool ok = ParseUnsigned(text, std::numeric_limits<uint16_t>::max(), number);
    value = static_cast<uint16_t>(number);
    return ok;
}

bool ParseUnsigned32(std::string_view text, uint32_t &value) {
    uint64_t number = 0;
    bool ok = ParseUnsigned(text, std::numeric_limits<uint32_t>::max(), number);
    value = static_cast<uint32_t>(number);
    return ok;
}

std::string DirectoryValue(std::string_view text, size_t limit) {
    std::string dir = CopyCut(text, limit);
    // A directory that already fills `limit` gets no separator, since adding one would exceed the
    // limit.
    if (!dir.empty() && !EndsWithPathSeparator(dir) && dir.size() < limit)
        dir.push_back(kPathSeparator);
    return dir;
}

std::string PathInProgramDir(std::string_view name, std::string_view programDir, size_t limit) {
    if (HasPathSeparator(name)) return CopyCut(name, limit);
    std::string path = CopyCut(programDir, limit);
    path += name;
    // The second cut is needed because the name was appended after the directory was cut.
    return CopyCut(path, limit);
}

}  // namespace qv
