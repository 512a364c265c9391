#include "Platform/SecretStore.h"

#include <glib.h>

namespace qx {
namespace {

// g_utf8_validate with a length refuses a NUL inside the text as well.
bool isCleanText(const std::string& text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) != FALSE;
}

}  // namespace

bool SecretStore::canAddress(const SecretQuery& query) {
  return isCleanText(query.service) && isCleanText(query.account) && (!query.group || isCleanText(*query.group));
}

}  // namespace qx
