#include "utc_time.h"

#include <chrono>
#include <ctime>

namespace dunvik {

std::string UtcTimeNow(const char* format)
{
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[64];
    std::size_t length = std::strftime(text, sizeof text, format, &utc);
    return std::string(text, length);
}

}  // namespace dunvik
