#pragma once
// The on-disk states a power cut may leave, from the calls of a recorded run: data written to a file
// last once that file is flushed, names created, renamed or removed once their folder is flushed,
// and a file's new length may outlast the data that a lost write put in it.
#include "syscall_killer.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dunvik::crash {

using Inode = unsigned long long;

// The regular files of a folder: names to inodes, inodes to bytes.
struct Snapshot {
    std::map<std::string, Inode> names;
    std::map<Inode, std::string> bytes;
};

Snapshot TakeSnapshot(const std::string& folder);

// What one call did to a file's bytes: its new length and the runs of bytes that changed.
struct DataChange {
    Inode inode;
    std::size_t length;
    std::vector<std::pair<std::size_t, std::string>> runs;
};

// What turned a file's bytes `was` into `bytes`.
DataChange ChangeFrom(Inode inode, const std::string& was, const std::string& bytes);

// One call, as the parts that a power cut may lose one by one.
struct Step {
    std::string text;
    std::vector<DataChange> data;
    std::map<std::string, std::optional<Inode>> names;  // a name given to an inode, or removed
    Inode flushedFile = 0;
    bool flushesFolder = false;
};

// What one call did, from the folder before and after it.
Step Difference(const Snapshot& before, const Snapshot& after, const test::FileCall& call, const std::string& folder);

// A recorded run: the folder before it, and each of its calls as a step.
struct Recording {
    Snapshot start;
    std::vector<Step> steps;
};

// Effects of steps that a cut loses: (step, index of its data change), or (step, -1) for its names.
using Loss = std::set<std::pair<std::size_t, int>>;
using FolderState = std::map<std::string, std::string>;

// The ways a cut just before step `cut` may lose what was not durable yet: every subset of those
// effects, or when they are many, all of them, none, each alone, and all but each.
std::vector<Loss> LossesAt(const Recording& trace, std::size_t cut);
// The folder's files, names to bytes, after such a cut.
FolderState StateAt(const Recording& trace, std::size_t cut, const Loss& lost);
std::string DescribeLost(const Recording& trace, const Loss& lost);

}  // namespace dunvik::crash
