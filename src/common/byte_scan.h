// byte_scan.h - the byte loops that every line of an import or export
// runs through: marking the line ends of a buffer, copying a line while
// watching for NUL and 0x01, measuring the clean stretch of a header line,
// and finding line ends and bytes outside printable ASCII.
// They work on sixteen bytes at a time where the processor has SSE2 (every
// x86-64), on eight otherwise.  Each reads and writes only inside the
// ranges it is given.

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/text.h"

namespace qv {

namespace byte_scan_detail {

// Some byte of `word` is 0 or 1 exactly when this leaves a high bit set.
inline uint64_t NulOrSohBytes(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    return (word - 2 * kOnes) & ~word & kHigh;
}

// Copies eight bytes; returns their NUL/0x01 marks.
inline uint64_t CopyWord(char *to, const char *from) {
    uint64_t word;
    std::memcpy(&word, from, 8);
    std::memcpy(to, &word, 8);
    return NulOrSohBytes(word);
}

}  // namespace byte_scan_detail

// Sets bit i % 64 of marks[i / 64] for each byte `c` among the `n` bytes
// at `p`, and clears the bits of the other bytes; fills (n + 63) / 64
// words.  Line ends marked once per buffer are then found without a loop
// whose length varies from line to line.
inline void MarkBytes(const char *p, size_t n, char c, uint64_t *marks) {
    size_t whole = n / 64, i = 0;
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi8(c);
    auto mask16 = [&](size_t at) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
        return static_cast<uint64_t>(
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, want))));
    };
    for (; i < whole; i++) {
        size_t at = i * 64;
        marks[i] = mask16(at) | mask16(at + 16) << 16 | mask16(at + 32) << 32 |
                   mask16(at + 48) << 48;
    }
#endif
    for (; i * 64 < n; i++) {
        uint64_t word = 0;
        size_t end = std::min(n, i * 64 + 64);
        for (size_t k = i * 64; k < end; k++)
            word |= static_cast<uint64_t>(p[k] == c) << (k - i * 64);
        marks[i] = word;
    }
}

// The length of the stretch at the start of the `n` bytes at `p` in which
// the only white space is single blanks followed by something else: the
// part of a header line that squeezing white space leaves as it is.  It
// ends before the first other white space (a tab, a second blank, a blank
// at the end).
inline size_t CleanWordsLength(const char *p, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i four = _mm_set1_epi8(4);
    for (; i + 16 < n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        // Tab to CR: the bytes whose distance above the tab is at most 4.
        __m128i above = _mm_sub_epi8(v, tab);
        unsigned control = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(above, four), above)));
        unsigned blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank)));
        unsigned white = control | blanks;
        // A blank is bad when the byte after it (the next block's first for
        // the last one) is white space as well.
        unsigned next = white >> 1 | static_cast<unsigned>(IsAsciiSpace(p[i + 16])) << 15;
        unsigned bad = control | (blanks & next);
        if (bad != 0) return i + static_cast<size_t>(__builtin_ctz(bad));
    }
#endif
    for (; i < n; i++) {
        if (!IsAsciiSpace(p[i])) continue;
        if (p[i] != ' ' || i + 1 == n || IsAsciiSpace(p[i + 1])) break;
    }
    return i;
}

// Copies `n` bytes from `from` to `to` (the ranges must not overlap);
// true when any of them is NUL or 0x01.
inline bool CopyFindingNulOrSoh(char *to, const char *from, size_t n) {
    using byte_scan_detail::CopyWord;
    if (n < 8) {
        bool found = false;
        for (size_t i = 0; i < n; i++) {
            to[i] = from[i];
            found |= static_cast<unsigned char>(from[i]) <= 1;
        }
        return found;
    }
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i one = _mm_set1_epi8(1);
        __m128i low = _mm_setzero_si128();
        auto copy = [&](size_t at) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + at));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + at), v);
            // A byte is 0 or 1 exactly when it equals its minimum with 1.
            low = _mm_or_si128(low, _mm_cmpeq_epi8(_mm_min_epu8(v, one), v));
        };
        for (size_t i = 0; i + 16 < n; i += 16) copy(i);
        copy(n - 16);  // the last sixteen, overlapping the ones before
        return _mm_movemask_epi8(low) != 0;
    }
#endif
    uint64_t found = 0;
    for (size_t i = 0; i + 8 < n; i += 8) found |= CopyWord(to + i, from + i);
    found |= CopyWord(to + n - 8, from + n - 8);
    return found != 0;
}

// The position of the first CR or NUL among the `n` bytes at `p`, or `n`:
// where a line of Fidonet message text ends.
inline size_t FindCrOrNul(const char *p, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        unsigned hit = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, zero))));
        if (hit != 0) return i + static_cast<size_t>(__builtin_ctz(hit));
    }
#endif
    for (; i < n; i++)
        if (p[i] == '\r' || p[i] == '\0') return i;
    return n;
}

#if defined(__SSE2__)
// The lanes of `v` that lie outside printable ASCII (below 0x20 or above
// 0x7E) set to 0xFF.  Printable bytes, moved down by 0x20, are 0 to 0x5E; a
// signed compare after flipping the top bit tells the others.
inline __m128i NonPrintableLanes(__m128i v) {
    const __m128i low = _mm_set1_epi8(0x20);
    const __m128i top = _mm_set1_epi8(static_cast<char>(0x5E ^ 0x80));
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    return _mm_cmpgt_epi8(_mm_xor_si128(_mm_sub_epi8(v, low), flip), top);
}
#endif

// The position of the first of the `n` bytes at `p` that lies outside
// printable ASCII (below 0x20 or above 0x7E), or `n`.  Where it is the
// CR that ends a line, the line was printable throughout.
inline size_t FindNonPrintable(const char *p, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        __m128i outside = NonPrintableLanes(v);
        unsigned hit = static_cast<unsigned>(_mm_movemask_epi8(outside));
        if (hit != 0) return i + static_cast<size_t>(__builtin_ctz(hit));
    }
#endif
    for (; i < n; i++) {
        auto b = static_cast<unsigned char>(p[i]);
        if (b < 0x20 || b > 0x7E) return i;
    }
    return n;
}

// The position of the first of the `n` bytes at `p` that lies outside
// printable ASCII and is no CR, or `n`: everything before it is lines of
// printable ASCII, each ended by a CR, and the start of one more.
inline size_t FindNonPrintableExceptCr(const char *p, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    auto outside = [&](size_t at) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
        return _mm_andnot_si128(_mm_cmpeq_epi8(v, cr), NonPrintableLanes(v));
    };
    // Long texts go 64 bytes at a time with one test; the block that hits
    // is searched sixteen bytes at a time below.
    for (; i + 64 <= n; i += 64) {
        __m128i any = _mm_or_si128(_mm_or_si128(outside(i), outside(i + 16)),
                                   _mm_or_si128(outside(i + 32), outside(i + 48)));
        if (_mm_movemask_epi8(any) != 0) break;
    }
    for (; i + 16 <= n; i += 16) {
        unsigned hit = static_cast<unsigned>(_mm_movemask_epi8(outside(i)));
        if (hit != 0) return i + static_cast<size_t>(__builtin_ctz(hit));
    }
#endif
    for (; i < n; i++) {
        auto b = static_cast<unsigned char>(p[i]);
        if ((b < 0x20 && b != '\r') || b > 0x7E) return i;
    }
    return n;
}

// The position of the last white space (a blank, or a tab to a CR) among
// the `n` bytes at `p`, or `n` when there is none: where a long line of
// words is broken, searched from its end.
inline size_t FindLastAsciiSpace(const char *p, size_t n) {
    size_t end = n;
#if defined(__SSE2__)
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i four = _mm_set1_epi8(4);
    for (; end >= 16; end -= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + end - 16));
        // Tab to CR: the bytes whose distance above the tab is at most 4.
        __m128i above = _mm_sub_epi8(v, tab);
        __m128i white = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(above, four), above),
                                     _mm_cmpeq_epi8(v, blank));
        auto hit = static_cast<unsigned>(_mm_movemask_epi8(white));
        if (hit != 0) return end - 16 + static_cast<size_t>(31 - __builtin_clz(hit));
    }
#endif
    while (end > 0)
        if (IsAsciiSpace(p[--end])) return end;
    return n;
}

// The position of the first CR, line feed or NUL among the `n` bytes at
// `p`, or `n`.
inline size_t FindCrLfOrNul(const char *p, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        __m128i end = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                   _mm_cmpeq_epi8(v, zero));
        unsigned hit = static_cast<unsigned>(_mm_movemask_epi8(end));
        if (hit != 0) return i + static_cast<size_t>(__builtin_ctz(hit));
    }
#endif
    for (; i < n; i++)
        if (p[i] == '\r' || p[i] == '\n' || p[i] == '\0') return i;
    return n;
}

// True when some byte of the eight in `word` lies outside printable ASCII
// (below 0x20 or above 0x7E).  A borrow or carry between bytes starts only
// at such a byte, so the answer for the whole word is exact.
inline bool WordHasNonPrintable(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    uint64_t below = (word - 0x20 * kOnes) & ~word;  // high bit: a byte below 0x20
    uint64_t above = (word + kOnes) | word;          // high bit: a byte above 0x7E
    return ((below | above) & kHigh) != 0;
}

// True when any of the `n` bytes at `p` lies outside printable ASCII
// (below 0x20 or above 0x7E): text that needs an eight-bit transfer.
// Sixteen bytes at a time where the processor has SSE2, else whole words;
// the last block or word overlaps the ones before, and a text shorter than
// a word is tested in one word padded with blanks, so no byte goes singly.
inline bool HasNonPrintable(const char *p, size_t n) {
#if defined(__SSE2__)
    constexpr size_t kBlock = 16;
    if (n >= kBlock) {
        auto outside = [&](size_t at) {
            return NonPrintableLanes(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at)));
        };
        __m128i bad = _mm_setzero_si128();
        size_t i = 0;
        for (; i + kBlock <= n; i += kBlock) bad = _mm_or_si128(bad, outside(i));
        if (i < n) bad = _mm_or_si128(bad, outside(n - kBlock));
        return _mm_movemask_epi8(bad) != 0;
    }
#endif
    constexpr size_t kWord = sizeof(uint64_t);
    uint64_t word = 0x2020202020202020ull;
    if (n < kWord) {
        if (n > 0) std::memcpy(&word, p, n);
        return WordHasNonPrintable(word);
    }
    for (size_t i = 0; i + kWord < n; i += kWord) {
        std::memcpy(&word, p + i, kWord);
        if (WordHasNonPrintable(word)) return true;
    }
    std::memcpy(&word, p + n - kWord, kWord);
    return WordHasNonPrintable(word);
}

}  // namespace qv
