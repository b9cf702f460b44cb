#include "collation.h"

#include "cp1252.h"

#include <cstdlib>
#include <stdexcept>
#include <unicode/ucol.h>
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
    std::size_t start = out.size();
    out.resize(start + 64);
    int32_t needed = ucol_getSortKey(collator_, reinterpret_cast<const UChar*>(units), length,
                                     reinterpret_cast<uint8_t*>(out.data() + start), 64);
    if (needed > 64) {
        out.resize(start + static_cast<std::size_t>(needed));
        ucol_getSortKey(collator_, reinterpret_cast<const UChar*>(units), length,
                        reinterpret_cast<uint8_t*>(out.data() + start), needed);
    }
    out.resize(start + static_cast<std::size_t>(needed) - 1);
}

}  // namespace dunvik
