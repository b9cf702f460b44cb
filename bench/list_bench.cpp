// Opening, listing and searching a directory of 100,000 entries.
#include "editor/archive_editor.h"
#include "platform/file.h"
#include "synthetic_archive.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>

namespace dunvik::bench {
namespace {

// Any error box would mean the benchmark measures a failure.
class CheckedFrontEnd : public SilentFrontEnd {
public:
    void ShowError(const std::string&) override { std::abort(); }
};

// The static is initialised on the first call only, so the benchmarks of one process share the
// same files on disk.
const std::string& ArchivePath()
{
    static const std::string path = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "dunvik-bench-list").string();
        std::filesystem::create_directories(folder);
        WriteDirectory(folder + "/big.dir", SyntheticDirectory(100000, 8));
        // The data file stays empty although the records name sectors in it: these benchmarks time
        // the directory and the list, not the entries' data.
        File::Create(folder + "/big.img").Close();
        return folder + "/big.img";
    }();
    return path;
}

// One editor serves all iterations, so from the second one on, each open also replaces an archive
// that is already loaded.
void OpenAndList(benchmark::State& state, SortOrder sortType)
{
    CheckedFrontEnd ui;
    EditorOptions options;
    options.SortType = sortType;
    ArchiveEditor editor(ui, options);
    for (auto _ : state) {
        editor.DoOpenArchive(ArchivePath());
        benchmark::DoNotOptimize(editor.lbDisplay.Count());
    }
}

void BM_OpenDirectoryOrder(benchmark::State& state) { OpenAndList(state, SortOrder::Directory); }
void BM_OpenNameOrder(benchmark::State& state) { OpenAndList(state, SortOrder::Name); }

void BM_FindScanWithoutMatch(benchmark::State& state)
{
    CheckedFrontEnd ui;
    EditorOptions options;
    ArchiveEditor editor(ui, options);
    // Opened before the loop, so that only the search is timed.
    editor.DoOpenArchive(ArchivePath());
    for (auto _ : state) {
        // The synthetic names contain no spaces, so this text matches none of them and the scan
        // can't stop at an early hit.
        editor.DoFind(false, "no such name");
        benchmark::DoNotOptimize(editor.lbDisplay.SelectedCount());
    }
}

BENCHMARK(BM_OpenDirectoryOrder)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenNameOrder)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FindScanWithoutMatch)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace dunvik::bench

BENCHMARK_MAIN();
