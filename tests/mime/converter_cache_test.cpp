// converter_cache_test.cpp - the conversions a ConverterCache keeps: the
// remembered characters give what iconv gives for the whole text, on text
// that mixes ASCII, characters of many scripts and bytes that are no
// character.

#include "mime/converter_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Deterministic text: ASCII runs, UTF-8 characters of 2 to 4 bytes, and
// stray bytes.
std::string MixedText(uint32_t seed, size_t length) {
    static const char *pieces[] = {
        "plain ",  "caf\xC3\xA9",     "\xC2\xBD",         "\xD0\x9F\xD1\x80\xD0\xB8",
        "\xE4\xB8\xAD", "\xE2\x94\x80", "\xF0\x9F\x98\x80", "\x80",
        "\xFF",    "\xE4\xB8",        "\xC3",             "Stra\xC3\x9F" "e ",
        "=?x?=",   "\t",              "\xE9",             "\xA4\xA5\xE2",
    };
    std::string out;
    while (out.size() < length) {
        seed = seed * 1103515245u + 12345u;
        out += pieces[(seed >> 16) % (sizeof pieces / sizeof pieces[0])];
    }
    return out;
}

TEST(ConverterCache, RememberedCharactersMatchIconv) {
    const char *pairs[][2] = {
        {"UTF-8", "CP437"},      {"UTF-8", "CP866"},  {"UTF-8", "ISO-8859-1"},
        {"ISO-8859-1", "CP437"}, {"CP866", "UTF-8"},  {"KOI8-R", "CP866"},
        {"CP437", "ISO-8859-1"}, {"UTF-8", "KOI8-R"}, {"DIN_66003", "UTF-8"},
    };
    for (const auto &pair : pairs) {
        SCOPED_TRACE(std::string(pair[0]) + " to " + pair[1]);
        qv::ConverterCache cache;
        cache.SetTarget(pair[1]);
        qv::ConverterCache::Entry *entry = cache.Find(pair[0]);
        ASSERT_NE(nullptr, entry);
        qv::CharsetConverter plain;
        ASSERT_TRUE(plain.Open(pair[0], pair[1]));
        for (uint32_t seed = 1; seed <= 40; seed++) {
            std::string text = MixedText(seed, 200), fast, slow;
            // Twice: once filling the memory, once from it.
            for (int round = 0; round < 2; round++) {
                fast.clear();
                slow.clear();
                bool fastWhole = entry->Convert(text, fast);
                bool slowWhole = plain.Convert(text, slow);
                ASSERT_EQ(slow, fast) << seed;
                EXPECT_EQ(slowWhole, fastWhole) << seed;
            }
        }
    }
}

}  // namespace
