// The content commands' speed, each against the work it cannot avoid, in the same run:
//   content_bench FOLDER
// - `textures` on a dictionary of 64 textures (4 MiB) against a small loop that decodes the same
//   textures and writes them with libpng (target: within 1.5 times);
// - `textures` on a dictionary of 64 DXT1 textures of 256x256 (written by the encoder from
//   smooth pictures) against the same loop (target: within 1 time), and its CPU time against its
//   wall time (target: within 1.2: no threads that spin);
// - `show` of a model naming 20,000 and then 320,000 textures (target: 16 times the names in about 16
//   times the time: linear);
// - `list --types` on 20,000 entries of a 1 GiB archive (sparse but for each entry's first
//   sector) against a plain `list` plus reading one sector per entry (target: within 2 times).
// Medians of 5 runs, page cache warm for all.
#include "content/dictionary_edit.h"
#include "content/entry_content.h"
#include "content/texture.h"
#include "support/content_fixtures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <png.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace dunvik::test;

// Times five runs and returns the middle one once they are sorted, so a single slow run can't move
// the result: 9, 5, 6, 5 and 7 sort to 5, 5, 6, 7, 9 and give 6. The work must be repeatable,
// since each run finds the output of the one before.
double Seconds(const std::function<void()>& work)
{
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    return runs[2];
}

// The command goes through the shell, with its standard output discarded so that printing to a
// terminal isn't timed. A non-zero status ends the whole bench, because the time of a failed
// command would look like a very good result.
void Run(const std::string& command)
{
    if (std::system((command + " >/dev/null").c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

std::string Quote(const std::string& path) { return "'" + path + "'"; }

double ChildrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A one-entry archive `name`.img/.dir in `folder` holding `dictionary` (or any entry's bytes) as big.txd.
void WriteDictionaryArchive(const std::string& folder, const std::string& name, const std::string& dictionary)
{
    std::string padded = dictionary;
    padded.resize((padded.size() + 2047) / 2048 * 2048, '\0');
    WriteFile(folder + "/" + name + ".img", padded);
    std::string record(32, '\0');
    std::uint32_t sectors = static_cast<std::uint32_t>((dictionary.size() + 2047) / 2048);
    record.replace(4, 4, U32(sectors));
    record.replace(8, 8, "big.txd\0", 8);
    WriteFile(folder + "/" + name + ".dir", record);
}

// What a libpng loop takes to decode the dictionary's textures and write them at default settings.
double LibpngLoop(const std::string& dictionary, const std::string& out)
{
    return Seconds([&] {
        std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(dictionary.data()),
                                            dictionary.size());
        dunvik::EntryContent content = dunvik::ReadContent(bytes);
        for (const dunvik::TextureInfo& texture : content.dictionary.textures) {
            dunvik::RgbaImage image = dunvik::DecodeTexture(bytes, texture);
            png_image png{};
            png.version = PNG_IMAGE_VERSION;
            png.width = static_cast<png_uint_32>(image.width);
            png.height = static_cast<png_uint_32>(image.height);
            png.format = PNG_FORMAT_RGBA;
            png_image_write_to_file(&png, (out + "/" + texture.name + ".png").c_str(), 0, image.pixels.data(), 0,
                                    nullptr);
        }
    });
}

// 64 smooth pictures of 256x256 put as DXT1 without mipmaps into a San Andreas dictionary.
std::string DxtDictionaryBytes()
{
    dunvik::DictionaryEdit dictionary =
        dunvik::DictionaryEdit::New(dunvik::Game::SA, StampSA, dunvik::platform::Direct3D9);
    dunvik::TextureChoice choice;
    choice.format = dunvik::TextureFormat::Dxt1;
    choice.mipmaps = false;
    for (int i = 0; i < 64; ++i) {
        dunvik::RgbaImage image{256, 256, {}};
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                image.pixels.insert(image.pixels.end(),
                                    {std::uint8_t(x + i), std::uint8_t(y * 3 + i), std::uint8_t((x ^ y) + i * 5), 255});
        dictionary.Put("dxt" + std::to_string(i), image, choice);
    }
    std::vector<std::uint8_t> bytes = dictionary.Bytes();
    return {bytes.begin(), bytes.end()};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: content_bench DUNVIK_CLI FOLDER\n");
        return 2;
    }
    std::string cli = argv[1], folder = argv[2];
    std::filesystem::create_directories(folder);

    // textures
    std::string dictionary = LargeDictionaryBytes();
    WriteDictionaryArchive(folder, "dict", dictionary);
    std::filesystem::create_directories(folder + "/out");
    std::filesystem::create_directories(folder + "/loop");
    double companion = Seconds(
        [&] { Run(Quote(cli) + " textures " + Quote(folder + "/dict.img") + " big.txd " + Quote(folder + "/out")); });
    double loop = LibpngLoop(dictionary, folder + "/loop");
    std::printf(
        "textures, 64 textures, 4 MiB        %8.1f ms   decode + libpng loop %8.1f ms   ratio %.2f (target 1.5)\n",
        companion * 1000, loop * 1000, companion / loop);

    std::string dxt = DxtDictionaryBytes();
    WriteDictionaryArchive(folder, "dxt", dxt);
    double cpuBefore = ChildrenCpuSeconds();
    auto wallStart = std::chrono::steady_clock::now();
    double dxtCompanion = Seconds(
        [&] { Run(Quote(cli) + " textures " + Quote(folder + "/dxt.img") + " big.txd " + Quote(folder + "/out")); });
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    double cpu = ChildrenCpuSeconds() - cpuBefore;
    double dxtLoop = LibpngLoop(dxt, folder + "/loop");
    std::printf(
        "textures, 64 DXT1 of 256x256          %8.1f ms   decode + libpng loop %8.1f ms   ratio %.2f (target 1.0); "
        "CPU / wall %.2f (target 1.2)\n",
        dxtCompanion * 1000, dxtLoop * 1000, dxtCompanion / dxtLoop, cpu / wall);

    // show of a model naming many textures: the time grows as the names do
    double shown[2] = {};
    for (int round = 0; round < 2; ++round) {
        int names = round == 0 ? 20000 : 320000;
        std::vector<std::string> textures;
        for (int i = 0; i < names; ++i)
            textures.push_back("t" + std::to_string(i));
        WriteDictionaryArchive(folder, "model", ClumpBytes({"root"}, {textures}));
        shown[round] = Seconds([&] { Run(Quote(cli) + " show " + Quote(folder + "/model.img") + " '#0'"); });
    }
    std::printf("show, a model of 20,000 / 320,000 textures %8.1f / %8.1f ms   ratio %.1f (target about 16)\n",
                shown[0] * 1000, shown[1] * 1000, shown[1] / shown[0]);

    // list --types
    const int count = 20000;
    const std::int64_t entrySectors = (std::int64_t{1} << 30) / 2048 / count;
    std::string directory;
    int big = ::open((folder + "/big.img").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    std::string model = ClumpBytes({"root"}, {{"body"}});
    for (int i = 0; i < count; ++i) {
        std::string entry(32, '\0');
        entry.replace(0, 4, U32(static_cast<std::uint32_t>(i * entrySectors)));
        entry.replace(4, 4, U32(static_cast<std::uint32_t>(entrySectors)));
        std::string name = "e" + std::to_string(i) + ".dff";
        entry.replace(8, name.size(), name);
        directory += entry;
        if (::pwrite(big, model.data(), model.size(), i * entrySectors * 2048) != static_cast<ssize_t>(model.size()))
            return 1;
    }
    if (::ftruncate(big, std::int64_t{count} * entrySectors * 2048) != 0)
        return 1;
    ::close(big);
    WriteFile(folder + "/big.dir", directory);
    std::string img = Quote(folder + "/big.img");
    double plain = Seconds([&] { Run(Quote(cli) + " list " + img); });
    double types = Seconds([&] { Run(Quote(cli) + " list " + img + " --types"); });
    double sectorsRead = Seconds([&] {
        int fd = ::open((folder + "/big.img").c_str(), O_RDONLY);
        char sector[2048];
        for (int i = 0; i < count; ++i)
            if (::pread(fd, sector, sizeof sector, i * entrySectors * 2048) < 0)
                std::exit(1);
        ::close(fd);
    });
    std::printf("list --types, 20,000 entries, 1 GiB %8.1f ms   list %8.1f ms + one sector each %8.1f ms   ratio %.2f "
                "(target 2)\n",
                types * 1000, plain * 1000, sectorsRead * 1000, types / (plain + sectorsRead));
    std::filesystem::remove_all(folder);
    return 0;
}
