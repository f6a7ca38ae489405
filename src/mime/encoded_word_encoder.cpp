// encoded_word_encoder.cpp - header values into RFC 2047 encoded words.

#include "mime/encoded_word_encoder.h"

#include "common/text.h"
#include "mime/base64_text.h"
#include "mime/charset_names.h"
#include "mime/mime_limits.h"
#include "mime/utf8_text.h"

namespace qv {

namespace {

constexpr std::string_view kUtf8Label = "utf-8";

// Characters the Q form writes as they are: those allowed in an encoded
// word of a phrase (RFC 2047, 5 (3)), which are safe in a comment too.
bool QLiteral(unsigned char b) {
    return IsAsciiAlnum(static_cast<char>(b)) || b == '!' || b == '*' || b == '+' ||
           b == '-' || b == '/';
}

bool HasEightBit(std::string_view word) { return !IsAscii(word); }

// A word is encoded when it holds eight-bit bytes, or text that a reader
// would take for an encoded word.
bool NeedsEncoding(std::string_view word) {
    return HasEightBit(word) || word.find("=?") != std::string_view::npos;
}

size_t SkipBlanks(std::string_view text, size_t pos) {
    while (pos < text.size() && text[pos] == ' ') pos++;
    return pos;
}

size_t WordEnd(std::string_view text, size_t pos) {
    while (pos < text.size() && text[pos] != ' ') pos++;
    return pos;
}

}  // namespace

size_t QEncodedLength(std::string_view bytes) {
    size_t n = 0;
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        n += QLiteral(b) || b == ' ' ? 1 : 3;
    }
    return n;
}

size_t BEncodedLength(size_t byteCount) { return (byteCount + 2) / 3 * 4; }

HeaderTextEncoder::HeaderTextEncoder() : label_(kUtf8Label) {}

bool HeaderTextEncoder::SetCharset(std::string_view mimeName, std::string_view iconvName) {
    converter_.Close();
    label_.assign(kUtf8Label);
    if (SameCharsetName(iconvName, "UTF-8")) {
        label_.assign(mimeName);
        return true;
    }
    if (mimeName.empty() || !converter_.Open("UTF-8", iconvName)) return false;
    label_.assign(mimeName);
    return true;
}

void HeaderTextEncoder::ConvertRun(std::string_view utf8) {
    bytes_.clear();
    bounds_.clear();
    size_t pos = 0;
    while (pos < utf8.size()) {
        size_t n = Utf8CharacterLength(utf8.substr(pos));
        if (n == 0) n = 1;  // a byte that is no UTF-8 goes as it is
        std::string_view character = utf8.substr(pos, n);
        if (converter_.IsOpen())
            converter_.Convert(character, bytes_);
        else
            bytes_.append(character);
        bounds_.push_back(bytes_.size());
        pos += n;
    }
}

void HeaderTextEncoder::AppendWord(std::string_view bytes, bool q, std::string &out) const {
    static const char kHex[] = "0123456789ABCDEF";
    out += "=?";
    out += label_;
    out += q ? "?Q?" : "?B?";
    if (q) {
        for (char c : bytes) {
            auto b = static_cast<unsigned char>(c);
            if (b == ' ') {
                out += '_';
            } else if (QLiteral(b)) {
                out += c;
            } else {
                out += '=';
                out += kHex[b >> 4];
                out += kHex[b & 0x0F];
            }
        }
    } else {
        AppendBase64(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), out);
    }
    out += "?=";
}

size_t HeaderTextEncoder::AppendRun(std::string_view utf8, std::string_view separator,
                                    size_t column, std::string &out) {
    ConvertRun(utf8);
    bool q = QEncodedLength(bytes_) <= BEncodedLength(bytes_.size());
    size_t overhead = label_.size() + 7;  // "=?" label "?Q?" ... "?="
    auto encodedLength = [&](size_t from, size_t to) {
        std::string_view part(bytes_.data() + from, to - from);
        return overhead + (q ? QEncodedLength(part) : BEncodedLength(part.size()));
    };
    size_t start = 0, next = 0;  // bytes_ of the word in hand; index in bounds_
    bool first = true;
    while (next < bounds_.size()) {
        std::string_view sep = first ? separator : std::string_view(" ");
        size_t room = kMaxFoldedHeaderLine > column + sep.size()
                          ? std::min(kMaxEncodedWord, kMaxFoldedHeaderLine - column - sep.size())
                          : 0;
        // Not even one character fits behind what stands on the line: the
        // word goes on a folded line of its own.
        if (!first || encodedLength(start, bounds_[next]) > room) {
            if (column > 0) {
                out += '\n';
                column = 0;
            }
            if (sep.empty()) sep = " ";
            room = std::min(kMaxEncodedWord, kMaxFoldedHeaderLine - sep.size());
        }
        size_t end = next + 1;  // at least one character, whatever its length
        while (end < bounds_.size() && encodedLength(start, bounds_[end]) <= room) end++;
        out += sep;
        size_t before = out.size();
        AppendWord(std::string_view(bytes_.data() + start, bounds_[end - 1] - start), q, out);
        column += sep.size() + (out.size() - before);
        start = bounds_[end - 1];
        next = end;
        first = false;
    }
    return column;
}

size_t HeaderTextEncoder::Append(std::string_view utf8, size_t column, std::string &out) {
    if (!HasEightBit(utf8)) {
        out += utf8;
        return column + utf8.size();
    }
    size_t pos = 0;
    while (pos < utf8.size()) {
        size_t wordStart = SkipBlanks(utf8, pos);
        std::string_view separator = utf8.substr(pos, wordStart - pos);
        if (wordStart == utf8.size()) {
            out += separator;
            return column + separator.size();
        }
        size_t wordEnd = WordEnd(utf8, wordStart);
        if (!NeedsEncoding(utf8.substr(wordStart, wordEnd - wordStart))) {
            // A plain word; the line is folded before its blanks when it
            // would grow too long.
            size_t length = separator.size() + (wordEnd - wordStart);
            if (!separator.empty() && column + length > kMaxFoldedHeaderLine) {
                out += '\n';
                column = 0;
            }
            out += utf8.substr(pos, wordEnd - pos);
            column += length;
            pos = wordEnd;
            continue;
        }
        // The run goes on over the blanks to every following word that is
        // encoded too: blanks between two encoded words would be lost.
        size_t runEnd = wordEnd;
        for (;;) {
            size_t nextStart = SkipBlanks(utf8, runEnd);
            if (nextStart == utf8.size()) break;
            size_t nextEnd = WordEnd(utf8, nextStart);
            if (!NeedsEncoding(utf8.substr(nextStart, nextEnd - nextStart))) break;
            runEnd = nextEnd;
        }
        column = AppendRun(utf8.substr(wordStart, runEnd - wordStart), separator, column, out);
        pos = runEnd;
    }
    return column;
}

}  // namespace qv
