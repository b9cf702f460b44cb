#pragma once
#include "command.h"

#include <string>

// The commands that list, change, check and create archives.
namespace dunvik {

int RunList(Context& context);
void CheckFind(const Invocation& call);
int RunFind(Context& context);
void CheckExtract(const Invocation& call);
int RunExtract(Context& context);
void CheckAdd(const Invocation& call);
int RunAdd(Context& context);
void CheckReplace(const Invocation& call);
int RunReplace(Context& context);
void CheckRename(const Invocation& call);
int RunRename(Context& context);
void CheckDelete(const Invocation& call);
int RunDelete(Context& context);
int RunRebuild(Context& context);
int RunImport(Context& context);
int RunCheck(Context& context);
int RunCreate(Context& context);

// The folder as the extract command takes it: its path without trailing "/" (the root alone
// keeping one), then one "/".
std::string ExtractionFolder(std::string folder);

}  // namespace dunvik
