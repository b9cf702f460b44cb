#pragma once
#include "command.h"

// The companion's commands that change a texture dictionary: texture-put, texture-remove and
// texture-rename. Their rules are the use cases' (usecases/edit_textures.h).
namespace dunvik {

void CheckTexturePut(const Invocation& call);
int RunTexturePut(Context& context);
void CheckTextureRemove(const Invocation& call);
int RunTextureRemove(Context& context);
void CheckTextureRename(const Invocation& call);
int RunTextureRename(Context& context);

}  // namespace dunvik
