#include "power_cut_model.h"

#include "crash_cases.h"
#include "support/temp_dir.h"

#include <sys/stat.h>

namespace dunvik::crash {

using test::ReadAll;

namespace {
constexpr std::size_t MaxFragileForEverySubset = 7;
}  // namespace

DataChange ChangeFrom(Inode inode, const std::string& was, const std::string& bytes)
{
    DataChange change{inode, bytes.size(), {}};
    for (std::size_t i = 0; i < bytes.size();) {
        if (i < was.size() && was[i] == bytes[i]) {
            ++i;
            continue;
        }
        std::size_t start = i;
        while (i < bytes.size() && !(i < was.size() && was[i] == bytes[i]))
            ++i;
        change.runs.emplace_back(start, bytes.substr(start, i - start));
    }
    return change;
}

Snapshot TakeSnapshot(const std::string& folder)
{
    Snapshot snapshot;
    for (const std::string& name : FolderNames(folder)) {
        struct stat info {};
        std::string path = folder + "/" + name;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        snapshot.names[name] = info.st_ino;
        snapshot.bytes[info.st_ino] = ReadAll(path);
    }
    return snapshot;
}

Step Difference(const Snapshot& before, const Snapshot& after, const test::FileCall& call, const std::string& folder)
{
    Step step;
    step.text = InFolder(call.text, folder);
    if (call.flushesFolder)
        step.flushesFolder = true;
    else
        step.flushedFile = call.flushedInode;
    for (const auto& [inode, bytes] : after.bytes) {
        auto old = before.bytes.find(inode);
        const std::string empty;
        const std::string& was = old == before.bytes.end() ? empty : old->second;
        if (was == bytes)
            continue;
        step.data.push_back(ChangeFrom(inode, was, bytes));
    }
    for (const auto& [name, inode] : after.names)
        if (auto old = before.names.find(name); old == before.names.end() || old->second != inode)
            step.names[name] = inode;
    for (const auto& [name, inode] : before.names)
        if (!after.names.count(name))
            step.names[name] = std::nullopt;
    return step;
}

namespace {

// A part of a step that a cut may lose: a step's names, or one of its data changes.
struct Effect {
    std::size_t step;
    int data;  // index into the step's data changes; -1 for its names
};

bool Durable(const Recording& trace, const Effect& effect, std::size_t cut)
{
    const Step& step = trace.steps[effect.step];
    for (std::size_t i = effect.step + 1; i < cut; ++i) {
        const Step& later = trace.steps[i];
        if (effect.data < 0 ? later.flushesFolder
                            : later.flushedFile == step.data[static_cast<std::size_t>(effect.data)].inode)
            return true;
    }
    return false;
}
}  // namespace

FolderState StateAt(const Recording& trace, std::size_t cut, const Loss& lost)
{
    std::map<std::string, Inode> names = trace.start.names;
    std::map<Inode, std::string> bytes = trace.start.bytes;
    for (std::size_t i = 0; i < cut; ++i) {
        const Step& step = trace.steps[i];
        for (std::size_t d = 0; d < step.data.size(); ++d) {
            const DataChange& change = step.data[d];
            std::string& file = bytes[change.inode];
            if (lost.count({i, static_cast<int>(d)})) {
                // The length may have reached the disk without the bytes.
                if (change.length > file.size())
                    file.resize(change.length, '\0');
                continue;
            }
            file.resize(change.length, '\0');
            for (const auto& [at, run] : change.runs)
                file.replace(at, run.size(), run);
        }
        if (lost.count({i, -1}))
            continue;
        for (const auto& [name, inode] : step.names) {
            if (inode)
                names[name] = *inode;
            else
                names.erase(name);
        }
    }
    FolderState state;
    for (const auto& [name, inode] : names)
        state[name] = bytes[inode];
    return state;
}

std::string DescribeLost(const Recording& trace, const Loss& lost)
{
    std::string text;
    for (const auto& [step, data] : lost)
        text += (text.empty() ? "" : ", ") + std::string(data < 0 ? "the names of " : "the data of ") +
                std::to_string(step + 1) + " " + trace.steps[step].text;
    return text.empty() ? "nothing lost" : "lost: " + text;
}

std::vector<Loss> LossesAt(const Recording& trace, std::size_t cut)
{
    std::vector<std::pair<std::size_t, int>> fragile;
    for (std::size_t i = 0; i < cut; ++i) {
        for (int d = -1; d < static_cast<int>(trace.steps[i].data.size()); ++d) {
            if (d < 0 && trace.steps[i].names.empty())
                continue;
            if (!Durable(trace, {i, d}, cut))
                fragile.emplace_back(i, d);
        }
    }
    std::vector<Loss> variants;
    if (fragile.size() <= MaxFragileForEverySubset) {
        for (std::size_t mask = 0; mask < (std::size_t{1} << fragile.size()); ++mask) {
            variants.emplace_back();
            for (std::size_t e = 0; e < fragile.size(); ++e)
                if (mask & (std::size_t{1} << e))
                    variants.back().insert(fragile[e]);
        }
    } else {
        variants = {{}, {fragile.begin(), fragile.end()}};
        for (const auto& effect : fragile) {
            variants.push_back({effect});
            variants.push_back({fragile.begin(), fragile.end()});
            variants.back().erase(effect);
        }
    }
    return variants;
}

}  // namespace dunvik::crash
