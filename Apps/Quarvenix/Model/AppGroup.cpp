/*
 * Hands out the group id compiled in as QX_APP_GROUP and its folder.
 */
#include "Model/AppGroup.h"

#include "AppGroup/GroupFolder.h"

#ifndef QX_APP_GROUP
#error "QX_APP_GROUP names the application's group; the build sets it"
#endif

namespace qx::app::AppGroup {

std::string_view id() { return QX_APP_GROUP; }

const std::optional<std::filesystem::path>& folder() {
  // A none is kept too: a later call doesn't look again.
  static const std::optional<std::filesystem::path> folder = GroupFolder::url(id());
  return folder;
}

}  // namespace qx::app::AppGroup
