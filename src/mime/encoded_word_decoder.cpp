// encoded_word_decoder.cpp - RFC 2047 encoded words of header values.

#include "mime/encoded_word_decoder.h"

#include "common/text.h"
#include "mime/charset_names.h"
#include "mime/mime_limits.h"
#include "mime/utf8_text.h"

namespace qv {

namespace {

constexpr std::string_view kUtf8 = "UTF-8";
constexpr std::string_view kLatin1 = "ISO-8859-1";

// The views point into the raw header value, and `end` is an offset in it.
struct EncodedWord {
    std::string_view charset;
    char encoding = 0;
    std::string_view text;
    size_t end = 0;  // just after "?="
};

int HexValue(char c) {
    if (IsAsciiDigit(c)) return c - '0';
    c = ToUpperAscii(c);
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

int Base64Digit(char c) {
    if (IsAsciiUpper(c)) return c - 'A';
    if (IsAsciiLower(c)) return c - 'a' + 26;
    if (IsAsciiDigit(c)) return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// "=C3" becomes the byte 0xC3 (12 << 4 | 3). A "=" without two hex digits behind it fails the
// whole word.
bool DecodeQ(std::string_view text, std::string &out) {
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '_') {
            out.push_back(' ');
        } else if (c == '=') {
            if (i + 2 >= text.size()) return false;
            int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) return false;
            out.push_back(static_cast<char>(high << 4 | low));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return true;
}

bool DecodeB(std::string_view text, std::string &out) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    // One digit left over carries only six bits, too few for a byte.
    if (text.size() % 4 == 1) return false;
    unsigned bits = 0, held = 0;
    for (char c : text) {
        int v = Base64Digit(c);
        if (v < 0) return false;
        // At most 12 bits are ever pending, so 24 are ample. "QQ" gives 16 << 6 | 16 = 0x410;
        // shifted right by the 4 bits still held, that is 0x41, "A", and those 4 bits are dropped.
        bits = (bits << 6 | static_cast<unsigned>(v)) & 0xFFFFFF;
        held += 6;
        if (held >= 8) {
            held -= 8;
            out.push_back(static_cast<char>(bits >> held & 0xFF));
        }
    }
    return true;
}

// The encoded word that starts at `at` ("=?" stands there), if it is one.
bool ParseEncodedWord(std::string_view raw, size_t at, EncodedWord &word) {
    size_t charsetEnd = raw.find('?', at + 2);
    // The charset must not be empty, and the encoding must be one character between two question
    // marks.
    if (charsetEnd == std::string_view::npos || charsetEnd == at + 2 ||
        charsetEnd + 2 >= raw.size() || raw[charsetEnd + 2] != '?')
        return false;
    word.charset = raw.substr(at + 2, charsetEnd - at - 2);
    for (char c : word.charset)
        if (IsAsciiSpace(c) || c == '=') return false;
    char encoding = ToUpperAscii(raw[charsetEnd + 1]);
    if (encoding != 'B' && encoding != 'Q') return false;
    // In "=?utf-8?Q?a?=" at offset 0, charsetEnd is 7, the text begins at 10, `close` is 11 and
    // `end` is 13. Searching from the text on keeps the "?=" in "?Q?=41" from passing for the
    // close.
    size_t textBegin = charsetEnd + 3;
    size_t close = raw.find("?=", textBegin);
    if (close == std::string_view::npos) return false;
    word.text = raw.substr(textBegin, close - textBegin);
    for (char c : word.text)
        if (IsAsciiSpace(c) || c == '?') return false;
    word.encoding = encoding;
    word.end = close + 2;
    return true;
}

// Empty text counts as blank, so encoded words that touch are adjacent too.
bool AllBlank(std::string_view text) {
    for (char c : text)
        if (!IsAsciiSpace(c)) return false;
    return true;
}

// The cast matters where char is signed: bytes from 0x80 up would be negative and count as
// controls, which would destroy UTF-8 characters.
void BlankControls(std::string &text) {
    for (char &c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
}

}  // namespace

bool DecodeEncodedText(char encoding, std::string_view text, std::string &out) {
    return ToUpperAscii(encoding) == 'B' ? DecodeB(text, out) : DecodeQ(text, out);
}

HeaderTextDecoder::HeaderTextDecoder() { cache_.SetTarget(kUtf8); }

void HeaderTextDecoder::AppendRaw(std::string_view text, std::string_view messageCharset,
                                  std::string &out) {
    // Valid UTF-8 wins over whatever charset the message declares.
    if (IsAscii(text) || IsValidUtf8(text)) {
        out.append(text);
        return;
    }
    std::string name = IsUndeclaredCharset(messageCharset) ? std::string(kLatin1)
                                                            : IconvCharsetName(messageCharset);
    ConverterCache::Entry *entry = cache_.Find(name);
    if (entry == nullptr) entry = cache_.Find(kLatin1);
    // Text that reaches this point is not valid UTF-8, so a message that declares UTF-8 has no
    // conversion to offer and its bytes are copied.
    if (entry == nullptr || entry->sameAsTarget) {
        out.append(text);
        return;
    }
    entry->converter.Convert(text, out);
}

// Tries the joined bytes of the run first, then each word alone. `raw` must be the value the
// offsets in run_ were taken from.
void HeaderTextDecoder::FlushRun(std::string_view raw, std::string &out) {
    if (run_.empty()) return;
    ConverterCache::Entry *entry = cache_.Find(IconvCharsetName(runCharset_));
    std::string_view bytes = bytes_;
    // Appends `part` in UTF-8; false (and nothing appended) when it is no
    // text in the run's charset.
    auto convert = [&](std::string_view part) {
        // Reached only with a non-null `entry`. UTF-8 into UTF-8 needs no conversion, only the
        // check.
        if (entry->sameAsTarget) {
            if (!IsValidUtf8(part)) return false;
            out.append(part);
            return true;
        }
        // Convert appends even when it reports broken bytes, so its output is cut off again before
        // the caller falls back.
        size_t before = out.size();
        if (entry->converter.Convert(part, out)) return true;
        out.resize(before);
        return false;
    };
    const Word &first = run_.front(), &last = run_.back();
    if (entry == nullptr) {
        out.append(raw.substr(first.rawBegin, last.rawEnd - first.rawBegin));
    } else if (!convert(bytes.substr(first.bytesBegin, last.bytesEnd - first.bytesBegin))) {
        // Word by word: only the words that are no text stay as written,
        // each with the blanks that followed it.
        for (size_t i = 0; i < run_.size(); i++) {
            const Word &w = run_[i];
            if (convert(bytes.substr(w.bytesBegin, w.bytesEnd - w.bytesBegin))) continue;
            // Up to the start of the next word, so the blanks come along; what follows the last
            // word is left to Decode.
            size_t rawEnd = i + 1 < run_.size() ? run_[i + 1].rawBegin : w.rawEnd;
            out.append(raw.substr(w.rawBegin, rawEnd - w.rawBegin));
        }
    }
    run_.clear();
    bytes_.clear();
}

void HeaderTextDecoder::Decode(std::string_view raw, std::string_view messageCharset,
                               std::string &out) {
    // `out` is cleared before `raw` is read, so `raw` must not view into it.
    out.clear();
    run_.clear();
    bytes_.clear();
    size_t pos = 0;  // first byte not yet handled
    // Runs ahead of pos when a candidate is rejected; the skipped text stays in the range from pos
    // and is later written as raw text.
    size_t search = 0;
    while (search < raw.size()) {
        size_t at = raw.find("=?", search);
        if (at == std::string_view::npos) break;
        EncodedWord word;
        if (!ParseEncodedWord(raw, at, word)) {
            // Only the "=?" is passed over, so a real encoded word that starts inside the rejected
            // text is still found.
            search = at + 2;
            continue;
        }
        // A failed decode may leave partial bytes, so each word is decoded apart and joins bytes_
        // only on success.
        wordBytes_.clear();
        if (!DecodeEncodedText(word.encoding, word.text, wordBytes_)) {
            // Malformed: it stays as it is, as ordinary text.
            search = word.end;
            continue;
        }
        std::string_view between = raw.substr(pos, at - pos);
        // Blanks between adjacent encoded words go, whatever their charsets.
        bool adjacent = !run_.empty() && AllBlank(between);
        // Comparing iconv names lets "utf-8*en" and "UTF-8" share a run. A change of charset ends
        // the run, but the blanks between are still dropped.
        if (!adjacent ||
            !EqualsNoCase(IconvCharsetName(word.charset), IconvCharsetName(runCharset_))) {
            // The pending run stands before `between`, so it is written first, and while
            // runCharset_ still names its charset.
            FlushRun(raw, out);
            if (!adjacent) AppendRaw(between, messageCharset, out);
            runCharset_.assign(word.charset);
        }
        size_t bytesBegin = bytes_.size();
        bytes_.append(wordBytes_);
        // Offsets, not views: bytes_ may move as later words are appended.
        run_.push_back({at, word.end, bytesBegin, bytes_.size()});
        pos = search = word.end;
    }
    FlushRun(raw, out);
    AppendRaw(raw.substr(pos), messageCharset, out);
    // Done last, because controls can also come out of decoding and conversion.
    BlankControls(out);
}

}  // namespace qv
