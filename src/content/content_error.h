#pragma once
#include <stdexcept>
#include <string>

namespace dunvik {

// An entry whose bytes do not follow its format, or a texture that cannot be decoded: the French
// text says what is wrong, for the preview and the companion alike.
class ContentError : public std::runtime_error {
public:
    explicit ContentError(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace dunvik
