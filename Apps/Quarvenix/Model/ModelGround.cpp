// The ground the capabilities stand on: its setup, its wallets' normal form and the regime the
// newest trade meets.

#include "Model/ModelGround.h"

#include "Foundation/AssetID.h"
#include "Model/AppSetup.h"
#include "Model/Bookmarks.h"
#include "Model/Connections.h"
#include "Model/Navigator.h"
#include "Model/RegimeNow.h"
#include "Model/SampleWallets.h"
#include "Sample/SampleReviewer.h"

namespace qx::app {

namespace {

/// The settings store of a setup, made in memory when the setup names none.
std::shared_ptr<Defaults> settingsOf(AppSetup& setup) {
  if (!setup.defaults) setup.defaults = std::make_shared<Defaults>();
  return setup.defaults;
}

}  // namespace

ModelGround::ModelGround(AppSetup setup)
    : workspace(settingsOf(setup)),
      problems(setup.problemsFile, setup.log ? *setup.log : SystemLog::system()),
      setup_(std::make_unique<AppSetup>(std::move(setup))),
      log_(AppLog::logger("review", setup_->log ? *setup_->log : SystemLog::system())),
      navigator_(std::make_unique<Navigator>()) {}

ModelGround::~ModelGround() = default;

void ModelGround::later(std::function<void()> work) { MainQueue::post(life_.guard(std::move(work))); }

bool ModelGround::showsSample() const { return areSampleWallets(*wallets); }

std::string ModelGround::shown(std::string_view text) { return withoutSecrets(text); }

std::vector<Wallet> ModelGround::normalised(std::vector<Wallet> list) {
  for (auto& wallet : list) wallet.address = AssetID::normalizedAddress(wallet.address, wallet.family());
  return list;
}

std::optional<std::filesystem::path> ModelGround::bookmarkedFolder(const std::optional<Defaults::Bytes>& bytes) {
  return app::bookmarkedFolder(bytes);
}

bool ModelGround::sameWallets(const std::vector<Wallet>& a, const std::vector<Wallet>& b) {
  return a.size() == b.size() && normalised(a) == normalised(b);
}

Date ModelGround::readAsOf(const Review& review, const std::optional<Date>& checked) {
  const Date read = review.readAt.value_or(review.generatedAt);
  return checked && *checked > read ? *checked : read;
}

std::optional<std::pair<MarketFamily, Regime>> ModelGround::regimeNow() const { return app::regimeNow(*review); }

}  // namespace qx::app
