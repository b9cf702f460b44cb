/*
 * Tests the conversions between UTF-8 and Windows-1252, and the sort keys used to order names.
 * Conversion comes in two forms: the lenient one puts "?" for what it cannot express and sets a
 * flag, the strict one returns an empty string and names the fault. The collation tests compare
 * keys as plain byte strings, because that comparison is what must reproduce the order of the
 * names. Rank keys are a second form, offered for some texts and locales only, and must sort
 * exactly as the ordinary keys do.
 */
#include "platform/collation.h"
#include "platform/cp1252.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace dunvik {
namespace {

TEST(Cp1252Test, EveryByteSurvivesARoundTrip)
{
    // Byte 0 is left out, so the string holds the 255 values from 1 to 255.
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    // Starts as true, so the conversion must clear the flag itself when nothing is lost.
    bool lossy = true;
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all), &lossy), all);
    EXPECT_FALSE(lossy);

    // A round trip cannot see two swapped entries: each byte of 0x80-0x9F against its character.
    const char32_t upperControls[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    // An independent encoder, so the expected bytes don't come from the code under test. The
    // smallest entry is 0x81, so the one-byte form isn't needed. 0x20AC takes the three-byte
    // branch: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
    auto utf8 = [](char32_t c) {  // all of them below U+10000
        if (c < 0x800)
            return std::string{static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
        return std::string{static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                           static_cast<char>(0x80 | (c & 0x3F))};
    };
    for (int b = 0x80; b <= 0x9F; ++b)
        EXPECT_EQ(Cp1252ToUtf8(std::string(1, static_cast<char>(b))), utf8(upperControls[b - 0x80])) << std::hex << b;
}

TEST(Cp1252Test, ConversionsAtTheEdges)
{
    struct Case {
        std::string utf8;
        std::string cp1252;
        bool lossy;
    } cases[] = {
        {"café.txd", "caf\xE9.txd", false},
        {"€œŸ", "\x80\x9C\x9F", false},
        {"\xC2\x81", "\x81", false},  // an undefined byte maps to its own control character
        {"日本", "??", true},
        {"a\xFF"
         "b",
         "a?b", true},          // not UTF-8 at all
        {"x\xC3", "x?", true},  // cut short
    };
    for (const Case& c : cases) {
        bool lossy = false;
        EXPECT_EQ(Utf8ToCp1252(c.utf8, &lossy), c.cp1252) << c.utf8;
        EXPECT_EQ(lossy, c.lossy) << c.utf8;
    }
    EXPECT_EQ(Cp1252ToUtf8("caf\xE9"), "café");
}

TEST(CollationTest, PosixLocaleNamesBecomeIcuNames)
{
    // The encoding after the dot and the modifier after the at sign are dropped; C and POSIX name
    // no language and give an empty name.
    EXPECT_EQ(NameCollator::IcuLocaleFor("fr_FR.UTF-8@euro"), "fr_FR");
    EXPECT_EQ(NameCollator::IcuLocaleFor("de_DE"), "de_DE");
    EXPECT_EQ(NameCollator::IcuLocaleFor("C.UTF-8"), "");
    EXPECT_EQ(NameCollator::IcuLocaleFor("POSIX"), "");
    EXPECT_EQ(NameCollator::IcuLocaleFor(""), "");
}

TEST(CollationTest, KeysIgnoreCaseKeepAccentsAndPutPercentBeforeDigitsAndLetters)
{
    for (const char* locale : {"", "fr_FR", "en_US"}) {
        NameCollator collator(locale);
        // AppendSortKey adds to the end of its output, so each key needs a fresh string.
        auto key = [&](const std::string& text) {
            std::string out;
            collator.AppendSortKey(text, out);
            return out;
        };
        EXPECT_EQ(key("ABC%1"), key("abc%1")) << locale;
        EXPECT_LT(key("a%1"), key("a1")) << locale;
        EXPECT_LT(key("a1"), key("ab")) << locale;
        // The input is Windows-1252, where the byte E9 is an accented e; case is ignored but
        // accents are not.
        EXPECT_NE(key("caf\xE9"), key("cafe")) << locale;
        // Digits are compared one by one and not as numbers: 1 sorts before 9, so 10 comes before
        // 9.
        EXPECT_LT(key("x%10"), key("x%9")) << locale;
    }
}

}  // namespace
}  // namespace dunvik

namespace dunvik {
namespace {

TEST(CollationTest, RankKeysOrderAsciiTextsExactlyAsTheCollation)
{
    // Upper and lower case, digits and punctuation are mixed, and c and h are both present because
    // Czech sorts "ch" as a single letter.
    const std::string alphabet = "aAbBcChHzZ09_-.%!~ @#xyXY";
    std::vector<std::string> texts;
    // A fixed start value makes each run sort the same 400 texts, so a failure can be repeated.
    // The first text gets 1 + 7 % 6 = 2 letters before its suffix.
    unsigned state = 7;
    for (int i = 0; i < 400; ++i) {
        std::string text;
        for (int length = 1 + static_cast<int>(state % 6); length > 0; --length) {
            state = state * 1103515245u + 12345u;
            text += alphabet[(state >> 16) % alphabet.size()];
        }
        // The running number after the last percent sign keeps the texts distinct even when case
        // is ignored.
        texts.push_back(text + "%" + std::to_string(i));
    }
    for (const char* locale : {"", "fr_FR", "de_DE", "sv_SE", "cs_CZ"}) {
        NameCollator collator(locale);
        if (!collator.HasRankKey("abc"))
            continue;  // this collation joins ASCII letters: rank keys are not offered
        // Returns the positions of the texts in sorted order. The two kinds of key may differ in
        // their bytes, so it is the resulting orders that are compared; equal keys would fall back
        // on the index.
        auto order = [&](bool ranks) {
            std::vector<std::pair<std::string, int>> keyed;
            for (std::size_t i = 0; i < texts.size(); ++i) {
                std::string key;
                if (ranks)
                    collator.AppendRankKey(texts[i], key);
                else
                    collator.AppendSortKey(texts[i], key);
                keyed.emplace_back(key, static_cast<int>(i));
            }
            std::sort(keyed.begin(), keyed.end());
            std::vector<int> indices;
            for (auto& k : keyed)
                indices.push_back(k.second);
            return indices;
        };
        EXPECT_EQ(order(true), order(false)) << locale;
    }
    EXPECT_TRUE(NameCollator("").HasRankKey("abc"));
    // Accented letters and control characters have no rank key, so a caller must ask HasRankKey
    // before using AppendRankKey.
    EXPECT_FALSE(NameCollator("").HasRankKey("caf\xE9"));
    EXPECT_FALSE(NameCollator("").HasRankKey("tab\there"));
}

}  // namespace
}  // namespace dunvik

namespace dunvik {
namespace {

TEST(Cp1252Test, StrictConversionTellsBrokenUtf8FromMissingCharacters)
{
    // The malformed rows are sequences a careless decoder would accept: C0 AF would yield 0x2F, ED
    // A0 80 would yield U+D800 and F4 90 80 80 would yield U+110000. On either fault the result is
    // empty, with no partial text.
    struct Case {
        std::string utf8;
        TextFault fault;
        std::string cp1252;
    } cases[] = {
        {"café.txd", TextFault::None, "caf\xE9.txd"},
        {"", TextFault::None, ""},
        {"a\xC0\xAF"
         "b",
         TextFault::NotUtf8, ""},                      // overlong "/"
        {"\xE0\x80\xAF", TextFault::NotUtf8, ""},      // overlong in three bytes
        {"\xED\xA0\x80", TextFault::NotUtf8, ""},      // a surrogate
        {"\xF4\x90\x80\x80", TextFault::NotUtf8, ""},  // past U+10FFFF
        {"x\xC3", TextFault::NotUtf8, ""},             // cut short
        {"ā", TextFault::NotInCp1252, ""},
        {"\xF0\x9F\x98\x80", TextFault::NotInCp1252, ""},  // valid, but no Windows-1252 byte
    };
    for (const Case& c : cases) {
        TextFault fault = TextFault::None;
        EXPECT_EQ(Utf8ToCp1252Strict(c.utf8, fault), c.cp1252) << c.utf8;
        EXPECT_EQ(fault, c.fault) << c.utf8;
    }
    // The lenient form replaces each of the two bad bytes separately.
    EXPECT_EQ(Utf8ToCp1252("a\xC0\xAF"
                           "b"),
              "a??b");  // typed text: never a "/"
    // Valid characters pass through unchanged, and bytes that are not UTF-8 appear as escapes in
    // upper-case hexadecimal.
    EXPECT_EQ(PrintableUtf8("é\xC0\xAF"), "é\\xC0\\xAF");
}

}  // namespace
}  // namespace dunvik
