#include "collation.h"

#include "cp1252.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>
#include <vector>

namespace dunvik {

std::string NameCollator::UserLocale()
{
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return {};
}

std::string NameCollator::IcuLocaleFor(const std::string& posixLocale)
{
    std::string name = posixLocale.substr(0, posixLocale.find_first_of(".@"));
    if (name == "C" || name == "POSIX")
        return {};
    return name;
}

NameCollator::NameCollator() : NameCollator(IcuLocaleFor(UserLocale())) {}

NameCollator::NameCollator(const std::string& localeName)
{
    UErrorCode status = U_ZERO_ERROR;
    collator_ = ucol_open(localeName.c_str(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        collator_ = ucol_open("", &status);
    }
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("ICU collator: ") + u_errorName(status));
    ucol_setStrength(collator_, UCOL_SECONDARY);
    ucol_setAttribute(collator_, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    ComputeRanks();
}

void NameCollator::ComputeRanks()
{
    // A contraction made of ASCII characters alone (as "ch" in some languages) rules ranks out.
    // The root collation has none, so only the locale's own tailoring needs looking at.
    UErrorCode status = U_ZERO_ERROR;
    USet* tailored = ucol_getTailoredSet(collator_, &status);
    bool asciiContraction = false;
    for (int32_t i = 0; U_SUCCESS(status) && i < uset_getItemCount(tailored) && !asciiContraction; ++i) {
        UChar text[32];
        UChar32 first = 0, last = 0;
        UErrorCode itemStatus = U_ZERO_ERROR;
        int32_t length = uset_getItem(tailored, i, &first, &last, text, 32, &itemStatus);
        if (length >= 2)
            asciiContraction = std::all_of(text, text + std::min(length, 32), [](UChar c) { return c < 0x80; });
    }
    uset_close(tailored);
    if (U_FAILURE(status) || asciiContraction)
        return;

    // Each printable character must give one collation element with a primary weight and the
    // common secondary weight; then ordering the characters by their own keys gives the ranks.
    struct Weighted {
        std::string key;
        unsigned char character;
    };
    std::vector<Weighted> characters;
    int32_t commonSecondary = -1;
    for (unsigned char c = 0x20; c < 0x7F; ++c) {
        UChar text[1] = {c};
        UCollationElements* elements = ucol_openElements(collator_, text, 1, &status);
        int32_t first = ucol_next(elements, &status);
        int32_t second = ucol_next(elements, &status);
        ucol_closeElements(elements);
        if (U_FAILURE(status) || first == UCOL_NULLORDER || second != UCOL_NULLORDER || ucol_primaryOrder(first) == 0)
            return;
        int32_t secondary = ucol_secondaryOrder(first);
        if (commonSecondary >= 0 && secondary != commonSecondary)
            return;
        commonSecondary = secondary;
        std::string key;
        AppendSortKey(std::string_view(reinterpret_cast<const char*>(&c), 1), key);
        characters.push_back({key, c});
    }
    std::stable_sort(characters.begin(), characters.end(),
                     [](const Weighted& a, const Weighted& b) { return a.key < b.key; });
    // Keys at secondary strength end with the secondary level; equal primaries give equal keys.
    unsigned char rank = 0;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (i == 0 || characters[i].key != characters[i - 1].key)
            ++rank;
        ranks_[characters[i].character] = rank;
    }
}

bool NameCollator::HasRankKey(std::string_view cp1252) const
{
    return std::all_of(cp1252.begin(), cp1252.end(), [this](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x80 && ranks_[byte] != 0;
    });
}

void NameCollator::AppendRankKey(std::string_view cp1252, std::string& out) const
{
    std::size_t start = out.size();
    out.resize(start + cp1252.size());
    for (std::size_t i = 0; i < cp1252.size(); ++i)
        out[start + i] = static_cast<char>(ranks_[static_cast<unsigned char>(cp1252[i])]);
}

NameCollator::~NameCollator() { ucol_close(collator_); }

void NameCollator::AppendSortKey(std::string_view cp1252, std::string& out) const
{
    char16_t text[64];
    std::vector<char16_t> longText;
    char16_t* units = text;
    if (cp1252.size() > std::size(text)) {
        longText.resize(cp1252.size());
        units = longText.data();
    }
    for (std::size_t i = 0; i < cp1252.size(); ++i)
        units[i] = Cp1252ToUnicode(static_cast<unsigned char>(cp1252[i]));
    auto length = static_cast<int32_t>(cp1252.size());
    constexpr int32_t Room = 256;  // enough for any name of 24 characters with its index
    std::size_t start = out.size();
    out.resize(start + Room);
    int32_t needed = ucol_getSortKey(collator_, reinterpret_cast<const UChar*>(units), length,
                                     reinterpret_cast<uint8_t*>(out.data() + start), Room);
    if (needed > Room) {
        out.resize(start + static_cast<std::size_t>(needed));
        ucol_getSortKey(collator_, reinterpret_cast<const UChar*>(units), length,
                        reinterpret_cast<uint8_t*>(out.data() + start), needed);
    }
    out.resize(start + static_cast<std::size_t>(needed) - 1);
}

}  // namespace dunvik
