// Feeds arbitrary text to the settings file reader: it must never crash, and what it writes back
// must read back to the same text.
#include "platform/registry.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    dunvik::RegistryFile file("/unused");
    file.FromText(std::string(reinterpret_cast<const char*>(data), size));
    std::string written = file.ToText();
    dunvik::RegistryFile reread("/unused");
    reread.FromText(written);
    if (reread.ToText() != written)
        std::abort();
    return 0;
}
