#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct UCollator;

namespace dunvik {

// Sort keys for the name order: the collation of the user's locale (LC_ALL, LC_COLLATE, LANG) at
// secondary strength, so case is ignored and accents are kept, with punctuation not ignorable.
// The C and POSIX locales use the root collation.
class NameCollator {
public:
    NameCollator();
    explicit NameCollator(const std::string& localeName);
    ~NameCollator();
    NameCollator(const NameCollator&) = delete;
    NameCollator& operator=(const NameCollator&) = delete;

    // Appends the sort key of a Windows-1252 text to `out` (without its terminating NUL), so keys
    // compare as plain byte strings.
    void AppendSortKey(std::string_view cp1252, std::string& out) const;

    // A cheaper key with the same order for texts of printable ASCII, where the collation gives each
    // such character exactly one primary weight and no contraction joins them: one rank byte per
    // character. Rank keys compare only with rank keys, so a list uses them for all its texts or
    // for none.
    bool HasRankKey(std::string_view cp1252) const;
    void AppendRankKey(std::string_view cp1252, std::string& out) const;

    // The ICU locale name used for a POSIX locale name ("fr_FR.UTF-8@euro" gives "fr_FR").
    static std::string IcuLocaleFor(const std::string& posixLocale);
    static std::string UserLocale();

private:
    void ComputeRanks();

    UCollator* collator_ = nullptr;
    unsigned char ranks_[128] = {};  // 0: no rank key for this character
};

}  // namespace dunvik
