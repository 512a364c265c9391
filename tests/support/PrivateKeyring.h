#pragma once

#include <memory>
#include <string>
#include <thread>

#include "support/Fakes.h"

namespace qx::test {

/// A real gnome-keyring daemon on this process's session bus (a private one: run the test
/// inside `inPrivateSession`), whose "login" keyring, the default one, is made at its start, and whose
/// prompts (a new keyring's password, the unlocking of a locked one) are answered in this
/// process by the keyring library's own mock prompter, as a trader would type them. The
/// daemon ends with this fixture.
class PrivateKeyring {
 public:
  /// Whether the daemon, the session tools and the prompter's library are here.
  static bool installed();
  /// Throws std::runtime_error naming what failed.
  PrivateKeyring();
  ~PrivateKeyring();
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

  /// The next prompt the keyring shows is answered with this password (and its confirmation).
  void expectPassword(const std::string& password) const;
  /// Whether a prompt told of by `expectPassword` has not come yet.
  bool expecting() const;

 private:
  struct Prompter;
  std::unique_ptr<Prompter> prompter_;
  TempDir folder_;
  std::jthread daemon_;
};

}  // namespace qx::test
