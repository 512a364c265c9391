/*
 * Resolves the resource folder once per process and reads whole files from it, reporting absence
 * as an empty string.
 */
#include "Foundation/Bundle.h"

#include <fstream>
#include <iterator>

#include "Foundation/L10n.h"

namespace qx {

const std::optional<std::filesystem::path>& coreBundle() {
  // A failed search is kept too, so a folder that appears later stays unseen until restart.
  static const std::optional<std::filesystem::path> bundle = l10n::findBundle(l10n::candidateFolders());
  return bundle;
}

std::string bundleResource(const std::optional<std::filesystem::path>& bundle, std::string_view name,
                           std::string_view extension) {
  if (!bundle) return {};
  std::string file(name);
  file += '.';
  file += extension;
  // Binary mode keeps the bytes as stored, without newline translation.
  std::ifstream stream(*bundle / file, std::ios::binary);
  if (!stream) return {};
  std::string contents((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  return stream.bad() ? std::string() : contents;
}

}  // namespace qx
