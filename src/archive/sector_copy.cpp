#include "sector_copy.h"

#include "platform/io_error.h"

#include <algorithm>

namespace dunvik {

void CopySectors(File& from, File& to, std::int32_t sectors)
{
    if (sectors <= 0)
        return;
    std::int64_t wanted = std::int64_t{sectors} * SectorSize;
    std::int64_t available = std::max<std::int64_t>(0, from.Size() - from.Position());
    std::int64_t whole = std::min(wanted, available / SectorSize * SectorSize);
    if (CopyBytes(from, to, whole) < wanted)
        throw IoError(IoError::ReadPastEnd);
}

void WriteZeros(File& to, std::int64_t count)
{
    static const char zeros[64 * 1024] = {};
    while (count > 0) {
        auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(count, sizeof zeros));
        to.Write(zeros, chunk);
        count -= static_cast<std::int64_t>(chunk);
    }
}

}  // namespace dunvik
