#pragma once

#include <functional>
#include <optional>

#include "Model/Connections.h"

class QWidget;

namespace qx::app {

class BrowsersTab;
class DataTab;
class JournalTab;
class NotificationsTab;
class OpinionTab;

/// Makes the settings window's tabs, each over the pieces of the model it reads, so that the
/// window holds only the settings it saves. The shell implements it over the whole model
/// (Shell/ModelPages.h); the window asks for each tab once, when it is made.
class SettingsTabs {
 public:
  /// A change typed into a field of a tab.
  using Edited = std::function<void(const Connections&)>;

  virtual ~SettingsTabs() = default;

  /// `tokensLikeYours` as for the Data tab.
  virtual DataTab* data(Edited edited, std::optional<bool> tokensLikeYours) const = 0;
  virtual OpinionTab* opinion(Edited edited) const = 0;
  virtual NotificationsTab* notifications() const = 0;
  virtual JournalTab* journal() const = 0;
  virtual BrowsersTab* browsers() const = 0;
  /// The vault pane, which comes after the tabs.
  virtual QWidget* vault() const = 0;
};

}  // namespace qx::app
