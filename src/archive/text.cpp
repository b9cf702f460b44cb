#include "text.h"

#include "platform/ascii.h"
#include "platform/cp1252.h"

#include <algorithm>
#include <cmath>

namespace dunvik {

std::string_view TextBetween(std::string_view text, char first, char second)
{
    auto start = text.find(first);
    std::string_view after = start == std::string_view::npos ? text : text.substr(start + 1);
    auto end = after.find(second);
    return end == std::string_view::npos ? std::string_view() : after.substr(0, end);
}

std::string_view TextAfter(std::string_view text, char marker)
{
    auto position = text.find(marker);
    return position == std::string_view::npos ? text : text.substr(position + 1);
}

std::string DirPathFor(const std::string& imgPath)
{
    auto dot = imgPath.rfind('.');
    auto slash = imgPath.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && slash > dot))
        return imgPath + ".dir";
    return imgPath.substr(0, dot) + ".dir";
}

int ProgressPercent(int n, int m)
{
    long double share = static_cast<long double>(n) / static_cast<long double>(m);
    return static_cast<int>(std::nearbyintl(share * 100.0L));
}

NameSearch::NameSearch(const std::string& text) : upper_(Utf8ToCp1252(text))
{
    std::transform(upper_.begin(), upper_.end(), upper_.begin(), AsciiUpper);
}

bool NameSearch::Matches(std::string_view name) const
{
    if (upper_.empty() || name.size() < upper_.size())
        return false;
    char upper[64];
    std::size_t length = std::min(name.size(), sizeof upper);
    std::transform(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(length), upper, AsciiUpper);
    return std::string_view(upper, length).find(upper_) != std::string_view::npos;
}

std::string WithFullStop(std::string message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        message += '.';
    return message;
}

std::string ErrorBoxText(const std::exception& error) { return WithFullStop(error.what()); }

std::string ProgressText(const std::string& label, int n, int m)
{
    return label + std::to_string(n) + "/" + std::to_string(m) + " (" + std::to_string(ProgressPercent(n, m)) + "%)";
}
}  // namespace dunvik
