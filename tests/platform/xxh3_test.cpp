#include "platform/xxh3.h"

#include <gtest/gtest.h>
#include <string>

namespace dunvik {
namespace {

// The hash is libxxhash's XXH3 (64 bits, seed 0), the same in any chunks and after a move.
TEST(Xxh3Test, IsLibxxhashsXxh3InAnyChunks)
{
    EXPECT_EQ(Xxh3().Value(), 0x2D06800538D394C2ULL);  // the published value of no bytes
    EXPECT_EQ(Xxh3::Of("", 0), 0x2D06800538D394C2ULL);
    std::string bytes(5000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 131 + 7);
    for (std::size_t first : {0u, 1u, 63u, 240u, 1024u, 4999u}) {
        SCOPED_TRACE(first);
        Xxh3 chunked;
        chunked.Add(bytes.data(), first);
        Xxh3 moved = std::move(chunked);
        moved.Add(bytes.data() + first, bytes.size() - first);
        EXPECT_EQ(moved.Value(), Xxh3::Of(bytes));
    }
    EXPECT_NE(Xxh3::Of(bytes.substr(1)), Xxh3::Of(bytes));
}

}  // namespace
}  // namespace dunvik
