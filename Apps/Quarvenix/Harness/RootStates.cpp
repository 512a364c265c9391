// The main window's states before the first review, each drawn as a "root-" surface: the whole
// window content with its toolbar and wallets menu, over a model of its own. The run's model
// holds the sample trader and its review for the surfaces drawn after these, so these states
// are set on a second model that keeps its settings and keys in memory, logs nowhere and
// starts no read: its review object refuses every review.
#include <QWidget>

#include <algorithm>
#include <stdexcept>

#include "Harness/StageModel.h"
#include "Harness/SurfaceRender.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Shell/RootView.h"
#include "Theme/TextZoom.h"

namespace qx::app {

namespace {

const std::string kAddress = "0x51a0c3e7b9d2f4a6810c5e3d7b9a2f4c6e8de2f1";

/// The one wallet of the states after the welcome.
std::vector<Wallet> watched() {
  auto wallet = Wallet::create(kAddress, "Main wallet", {Network::ethereum(), Network::base(), Network::arbitrum()});
  if (!wallet) throw std::runtime_error("The states' wallet is not a wallet.");
  return {*wallet};
}

/// A first read part way: one network read, one being fetched, one waiting.
ReviewProgress underWay() {
  using Read = ReviewProgress::Read;
  ReviewProgress progress;
  progress.reads = {{"Main wallet", "0x51a0…e2f1", Network::ethereum(), Read::Finished{1'284, 0}},
                    {"Main wallet", "0x51a0…e2f1", Network::base(), Read::Fetching{412, 980}},
                    {"Main wallet", "0x51a0…e2f1", Network::arbitrum(), Read::Waiting{}}};
  return progress;
}

/// The same read while the Solana node drops every connection and the reader tries again.
ReviewProgress droppingConnections() {
  using Read = ReviewProgress::Read;
  ReviewProgress progress;
  progress.reads = {{"Main wallet", "0x51a0…e2f1", Network::ethereum(), Read::Finished{1'284, 0}},
                    {"Trading", "7xKX…9mQa", Network::solana(), Read::Listing{},
                     "api.mainnet-beta.solana.com dropped the connection: An SSL error has occurred and a secure "
                     "connection to the server cannot be made. Vornacle keeps trying."}};
  return progress;
}

/// What the model shows in a state: its wallets, the read's progress and the failure.
struct Shown {
  std::vector<Wallet> wallets{};
  std::optional<ReviewProgress> reading{};
  std::optional<double> secondsLeft{};
  std::optional<std::string> error{};
  std::optional<SourceError::Cause> cause{};
};

void show(AppModel& model, const Shown& shown) {
  if (*publishedOf(model).wallets != shown.wallets) publishedOf(model).wallets = shown.wallets;
  reviewOf(model).reading = shown.reading;
  reviewOf(model).readSecondsLeft = shown.secondsLeft;
  reviewOf(model).error = shown.error;
  reviewOf(model).errorCause = shown.cause;
}

}  // namespace

std::vector<SurfaceRender::Surface> rootStates() {
  std::vector<SurfaceRender::Surface> states;
  // Shared by the states and gone with them, after the pass has drawn them.
  auto stage = std::make_shared<std::unique_ptr<StageModel>>();
  const auto state = [&states, stage](std::string name, bool full, Shown shown) {
    SurfaceRender::Surface surface;
    surface.name = std::move(name);
    // The window at its usual size or at its smallest, never narrower than its zoomed minimum.
    surface.size = full ? QSizeF(std::max(zoomed(960), 1440.0), 900) : QSizeF(std::max(zoomed(960), 960.0), 640);
    surface.prepare = [stage, shown = std::move(shown)] {
      if (!*stage) *stage = std::make_unique<StageModel>();
      show((*stage)->model(), shown);
    };
    surface.view = [stage]() -> std::unique_ptr<QWidget> { return std::make_unique<RootView>((*stage)->model()); };
    states.push_back(std::move(surface));
  };
  state("root-welcome", true, {});
  state("root-reading", true, {.wallets = watched(), .reading = underWay(), .secondsLeft = 1'260});
  state("root-reading-retrying", true, {.wallets = watched(), .reading = droppingConnections()});
  state("root-failed-offline", false,
        {.wallets = watched(),
         .error = "A server with the specified hostname could not be found.",
         .cause = SourceError::Cause::offline});
  state("root-failed-key", false,
        {.wallets = watched(),
         .error = "The explorer refused the API key (HTTP 401).",
         .cause = SourceError::Cause::keyRefused});
  return states;
}

}  // namespace qx::app
