#pragma once

#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

class QAbstractButton;
class QLabel;

namespace qx::app {

class SyncModel;

/// The strip above the main window's content that asks the trader about the paired phone's
/// first held change of what this computer reads, signs or runs (`SyncModel::phoneAsks`):
/// what the phone asks, and Allow or Don't Allow. Hidden while nothing waits. The phone's
/// values are shown as plain text.
class PhoneAskBanner : public QWidget {
  Q_OBJECT
 public:
  using Answer = std::function<void(const std::string& key, bool accept)>;
  struct Ask {
    std::string key{};
    std::string text{};
    /// How many changes wait, this one included.
    std::size_t waiting{};
  };
  explicit PhoneAskBanner(Answer answer, QWidget* parent = nullptr);

  /// The first change waiting in `syncModel`, as the banner asks it; none when nothing waits.
  static std::optional<Ask> first(const SyncModel& syncModel);
  void setAsk(const std::optional<Ask>& ask);
  QString text() const;
  QAbstractButton* allowButton() const { return allow_; }
  QAbstractButton* refuseButton() const { return refuse_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Answer answer_;
  std::optional<Ask> ask_;
  QLabel* title_;
  QLabel* text_;
  QAbstractButton* refuse_;
  QAbstractButton* allow_;
};

}  // namespace qx::app
