#pragma once
#include "archive_format.h"
#include "archive_paths.h"
#include "format_row.h"
#include "recovery.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace dunvik {

// Every form. The one whose bid for a file is highest is the file's; on a tie, the first.
std::span<const FormatRow> FormatTable();
// The row of that name; refused when there is none.
const FormatRow& FormatNamed(std::string_view name);
// The rows of the two sector forms, which their modules return as their own.
const FormatRow& TwoFileRow();
const FormatRow& Ver2Row();
// The row that bids highest for the archive at `paths`; none when no row claims it.
const FormatRow* FormatClaiming(const ArchivePaths& paths);
// The row that claims the archive at `paths` most strongly; when none claims it, the form that opens
// it with the reason it is refused.
const FormatRow& FormatFor(const ArchivePaths& paths);
// The names of the forms this program can make, as `create --form` takes them, separated by `separator`.
std::string CreatableFormNames(std::string_view separator);
// A row of that name exists and can make archives.
bool IsCreatableFormName(std::string_view name);

}  // namespace dunvik
