#pragma once
#include "archive/archive_error.h"

#include <optional>

namespace dunvik::test {

// The refusal an operation throws, or nothing when it goes through.
template <typename Operation>
std::optional<ArchiveError> RefusalOf(Operation&& operation)
{
    try {
        operation();
    } catch (const ArchiveError& refusal) {
        return refusal;
    }
    return std::nullopt;
}

}  // namespace dunvik::test
