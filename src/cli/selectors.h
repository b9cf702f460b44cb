#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dunvik {

class Archive;

// "#N" selects by index when N is exact decimal digits (no sign, no leading zero); the index is
// then returned, saturated for digits past any archive's size. Any other word is a name.
std::optional<std::int64_t> SelectorIndex(std::string_view word);

// The entries the selectors name, in the order given; a selector that names nothing fails.
std::vector<std::int32_t> Select(const Archive& archive, const std::vector<std::string>& selectors);

// The entries the selectors name, each once, in directory order.
std::vector<std::int32_t> SelectInDirectoryOrder(const Archive& archive, const std::vector<std::string>& selectors);

// The one entry the selector names; fails when it names none or several.
std::int32_t SelectOne(const Archive& archive, const std::string& selector);

// Name selectors are refused before the archive opens when they cannot be names at all.
void CheckSelectors(const std::vector<std::string>& selectors);

}  // namespace dunvik
