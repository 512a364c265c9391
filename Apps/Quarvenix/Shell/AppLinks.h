#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Foundation/AssetID.h"
#include "Foundation/TokenLink.h"
#include "Model/AppLink.h"

namespace qx::app {

class AppModel;

/// Follows links from outside over one model; it lives no longer than the model, and a token
/// look-up that answers after it is gone opens nothing.
class LinkRouter {
 public:
  explicit LinkRouter(AppModel& model) : model_(model) {}
  ~LinkRouter() { *alive_ = false; }
  LinkRouter(const LinkRouter&) = delete;
  LinkRouter& operator=(const LinkRouter&) = delete;

  /// What a check link came to, for a caller that waits on it: the verdict's headline and
  /// lines as the intents program words them, or why there is none. Before the first review
  /// the verdict is the one the intents program gives from the window's published snapshot
  /// (a stop set without a review holds there too).
  using CheckAnswer = std::function<void(const std::string& answer)>;

  /// Brings the main window forward and goes where the link says; a check opens the
  /// floating card of its token instead and leaves the window where it is, and hands
  /// `answered` (when given) its verdict once the card has it. Before the first review every
  /// link only brings the window forward; a trade or rule the review does not hold changes
  /// nothing more.
  void openLink(const AppLink& link, CheckAnswer answered = {});
  /// Opens the floating card of the token `token` names, once resolved, and hands `answered`
  /// (when given) its verdict as `openLink` does: the door of every check whose text is read
  /// already. Before the first review only brings the main window forward.
  void checkToken(const TokenLink& token, CheckAnswer answered = {});
  /// Opens the card of a token already known by its identifier; before the first review
  /// only brings the main window forward.
  void openAssetCheck(const AssetID& asset);

 private:
  /// Answers `answered` about the token `text` names, with no review: from the snapshot the
  /// window published for the satellites, as they answer.
  void examineWithoutAReview(const std::string& text, CheckAnswer answered);

  AppModel& model_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qx::app
