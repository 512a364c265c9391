/*
 * Answers the command bar from the whole model without keeping any state besides a reference to
 * it. The const methods read what the bar lists, offers and previews, and the others pass a
 * request on to the capability concerned.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Workspace/CommandSource.h"

namespace qx::app {

class AppModel;

/// The command bar's reads and requests over the whole model: each answered by the capability
/// that holds it.
class ModelCommands final : public CommandSource {
 public:
  // The model is kept by reference, so it has to outlive this object and whatever shares it.
  explicit ModelCommands(AppModel& model) : model_(model) {}

  std::vector<BandTab> charts(const Review& review, const RuleBook& book) const override;
  const TripNotes& notes() const override;
  bool offersYear() const override;
  bool offersExport() const override;
  std::optional<TokenLink> pastedToken(std::string_view text) const override;
  std::string pageLine(const Workspace::Page& page, const Review& review, const RuleBook& book) const override;
  std::string lensLine(Lens lens, const Review& review, const RuleBook& book) const override;

  void readAgain() override;
  void addWallet() override;
  void writeOwnRules() override;
  void showYear() override;
  void exportTrades() override;
  void keepSettingsTab(const std::string& tab) override;

 private:
  AppModel& model_;
};

}  // namespace qx::app
