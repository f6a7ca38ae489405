// soup_index.cpp - AREAS and REPLIES lines, format letters, genfname.

#include "common/soup_index.h"

#include <sys/stat.h>

#include <cerrno>

#include "common/text.h"

namespace qv {

// Reads, classifies and writes the tab-separated lines of SOUP index files and finds free numbers
// for the files they name. A line read by ReadSoupIndexLine can be split here into three fields,
// from which ClassifySoupArea derives format and kind. In the other direction the Format functions
// build complete lines, line feed included, which AppendSoupIndexLine writes unchanged.
bool SplitSoupIndexLine(std::string_view line, SoupIndexLine &out) {
    size_t tab1 = line.find('\t');
    if (tab1 == std::string_view::npos) return false;
    size_t tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) return false;
    // The third field is the whole remainder, further tabs included.
    std::string_view encoding = line.substr(tab2 + 1);
    if (!encoding.empty() && encoding.back() == '\n') encoding.remove_suffix(1);
    if (!encoding.empty() && encoding.back() == '\r') encoding.remove_suffix(1);
    out.prefix = std::string(line.substr(0, tab1));
    out.second = std::string(line.substr(tab1 + 1, tab2 - tab1 - 1));
    out.encoding = std::string(encoding);
    return true;
}

bool SoupFormatFromLetter(char letter, SoupFormat &out) {
    switch (letter) {
        case 'u':
        case 'm':
        case 'M':
        case 'b':
        case 'B':
            // The cast relies on each enumerator having its letter as its value.
            out = static_cast<SoupFormat>(letter);
            return true;
        default:
            return false;
    }
}

SoupKind SoupFormatKind(SoupFormat format) {
    return format == SoupFormat::RnewsBatch || format == SoupFormat::BinaryNews ? SoupKind::News
                                                                                : SoupKind::Mail;
}

bool ClassifySoupArea(const SoupIndexLine &line, SoupFormat &format, SoupKind &kind) {
    if (line.encoding.empty() || !SoupFormatFromLetter(line.encoding[0], format)) return false;
    // Later rules override earlier ones: the format letter gives the default, a third character
    // "m" or "n" replaces it, and the name "Email" decides last. "Bnm" is therefore mail although
    // "B" alone means news.
    kind = SoupFormatKind(format);
    if (line.encoding.size() >= 3) {
        if (line.encoding[2] == 'm') kind = SoupKind::Mail;
        if (line.encoding[2] == 'n') kind = SoupKind::News;
    }
    if (EqualsNoCase(line.second, "Email")) kind = SoupKind::Mail;
    return true;
}

bool ReadSoupIndexLine(FILE *file, size_t limit, std::string &line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::getc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        // Characters beyond the limit are read and dropped, so an overlong line does not continue
        // as a second one.
        if (line.size() < limit) line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // An empty line gives true with an empty text; false means that nothing was left to read.
    return any;
}

std::string FormatAreasMailLine(unsigned long fileNumber) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%08lX\tEmail\tbn\n", fileNumber);
    return buf;
}

std::string FormatAreasNewsLine(unsigned long fileNumber, std::string_view group) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08lX\t", fileNumber);
    std::string line(buf);
    line.append(group);
    line.append("\tBn\n");
    return line;
}

std::string FormatRepliesLine(SoupKind kind, uint16_t fileNumber) {
    bool mail = kind == SoupKind::Mail;
    char buf[32];
    // Mail with number 26 gives "MAIL001A", "mail" and "bn", separated by tabs.
    std::snprintf(buf, sizeof buf, "%s%04X\t%s\t%cn\n", mail ? "MAIL" : "NEWS",
                  static_cast<unsigned>(fileNumber), mail ? "mail" : "news", mail ? 'b' : 'B');
    return buf;
}

bool AppendSoupIndexLine(const std::string &path, std::string_view line) {
    FILE *file = std::fopen(path.c_str(), "ab");
    if (!file) return false;
    bool ok = std::fwrite(line.data(), 1, line.size(), file) == line.size();
    // Buffered data may reach the file only at fclose, so a full disk can first show here.
    if (std::fclose(file) != 0) ok = false;
    return ok;
}

long genfname(std::string_view path, std::string_view ext, std::string &out) {
    size_t sep = path.find_last_of("\\/");
    std::string dir(sep == std::string_view::npos ? std::string_view() : path.substr(0, sep + 1));
    std::string suffix(".");
    suffix.append(ext);
    for (unsigned long number = 0; number <= 0xFFFFFFFFul; number++) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08lX", number);
        std::string name = dir;
        name.append(digits).append(suffix);
        struct stat st;
        // stat follows links, so a dangling link looks free here; CreateNumberedFile passes over
        // it when its exclusive open fails.
        if (::stat(name.c_str(), &st) == 0) continue;
        if (errno != ENOENT) return -1;  // the folder cannot be searched
        out = name;
        // The name is only found, not reserved: another program can take it before the caller
        // creates the file.
        return static_cast<long>(number);
    }
    return -1;
}

}  // namespace qv
