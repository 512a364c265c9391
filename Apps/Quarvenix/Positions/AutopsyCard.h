#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "PreTrade/Autopsy.h"

namespace qx::app {

class CloseButton;
class ThemedLabel;

/// The card of a finished trading session: "Your session ended" with when it ran, then one
/// line per finding of its autopsy, each under a hairline. Its close button runs the action
/// it was given; the card never goes away by itself.
class AutopsyCard : public QWidget {
  Q_OBJECT
 public:
  AutopsyCard(Autopsy autopsy, std::function<void()> close, const Calendar& calendar = Calendar::current(),
              QWidget* parent = nullptr);

  /// "Jan 5, 3:07 PM to 5:40 PM": the start with its date, the end as a time alone.
  static std::string span(const Autopsy& autopsy, const Calendar& calendar);

  CloseButton* closeButton() const { return close_; }
  ThemedLabel* spanText() const { return span_; }
  /// The finding labels in the autopsy's order.
  const std::vector<ThemedLabel*>& findings() const { return findings_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Autopsy autopsy_;
  std::function<void()> action_;
  CloseButton* close_ = nullptr;
  ThemedLabel* span_ = nullptr;
  std::vector<ThemedLabel*> findings_;
};

}  // namespace qx::app
