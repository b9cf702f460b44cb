#include "selectors.h"

#include "archive/archive.h"
#include "archive/text.h"
#include "command.h"
#include "platform/cp1252.h"

#include <algorithm>
#include <charconv>

namespace dunvik {

std::optional<std::int64_t> SelectorIndex(std::string_view word)
{
    std::string_view digits = word.substr(std::min<std::size_t>(1, word.size()));
    if (word.size() < 2 || word[0] != '#' || (digits[0] == '0' && digits.size() > 1) ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    if (digits.size() > 18)
        return INT64_MAX;
    std::int64_t index = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), index);
    return index;
}

std::vector<std::int32_t> Select(const Archive& archive, const std::vector<std::string>& selectors)
{
    std::vector<std::int32_t> indices;
    for (const std::string& selector : selectors) {
        std::size_t before = indices.size();
        if (std::optional<std::int64_t> index = SelectorIndex(selector)) {
            if (*index < archive.Count())
                indices.push_back(static_cast<std::int32_t>(*index));
        } else {
            std::vector<std::int32_t> named = archive.EntriesNamed(NameToCp1252(selector));
            indices.insert(indices.end(), named.begin(), named.end());
        }
        if (indices.size() == before)
            throw CliFailure{"Aucune entrée ne correspond à '" + PrintableUtf8(selector) + "'."};
    }
    return indices;
}

std::vector<std::int32_t> SelectInDirectoryOrder(const Archive& archive, const std::vector<std::string>& selectors)
{
    std::vector<std::int32_t> indices = Select(archive, selectors);
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

std::int32_t SelectOne(const Archive& archive, const std::string& selector)
{
    std::vector<std::int32_t> indices = Select(archive, {selector});
    if (indices.size() != 1)
        throw CliFailure{"'" + PrintableUtf8(selector) + "' désigne " + std::to_string(indices.size()) +
                         " entrées ; il en faut exactement une."};
    return indices.front();
}

void CheckSelectors(const std::vector<std::string>& selectors)
{
    for (const std::string& selector : selectors)
        if (!SelectorIndex(selector))
            NameToCp1252(selector);
}

}  // namespace dunvik
