#include "platform/collation.h"
#include "platform/cp1252.h"

#include <gtest/gtest.h>

namespace dunvik {
namespace {

TEST(Cp1252Test, EveryByteSurvivesARoundTrip)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    bool lossy = true;
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all), &lossy), all);
    EXPECT_FALSE(lossy);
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
        {"a\xFF" "b", "a?b", true},  // not UTF-8 at all
        {"x\xC3", "x?", true},       // cut short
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
        auto key = [&](const std::string& text) {
            std::string out;
            collator.AppendSortKey(text, out);
            return out;
        };
        EXPECT_EQ(key("ABC%1"), key("abc%1")) << locale;
        EXPECT_LT(key("a%1"), key("a1")) << locale;
        EXPECT_LT(key("a1"), key("ab")) << locale;
        EXPECT_NE(key("caf\xE9"), key("cafe")) << locale;
        EXPECT_LT(key("x%10"), key("x%9")) << locale;
    }
}

}  // namespace
}  // namespace dunvik
