// The ground the capabilities stand on: its setup and the regime the newest trade meets.

#include "Model/ModelGround.h"

#include "Foundation/Clock.h"
#include "Foundation/Keychain.h"
#include "Model/AppSetup.h"
#include "Model/Connections.h"
#include "Model/Navigator.h"
#include "Model/RegimeNow.h"

namespace qx::app {

namespace {

/// `setup` with the program's settings store (in memory), keyring and clocks where it names
/// none, so every piece of the ground finds them.
AppSetup& completed(AppSetup& setup) {
  if (!setup.defaults) setup.defaults = std::make_shared<Defaults>();
  if (!setup.keychain) setup.keychain = &Keychain::standard();
  if (!setup.clock) setup.clock = &Clock::system();
  if (!setup.continuous) setup.continuous = &Clock::continuous();
  return setup;
}

}  // namespace

ModelGround::ModelGround(AppSetup setup)
    : Published(completed(setup).calendar, *setup.clock),
      workspace(setup.defaults),
      problems(setup.problemsFile, setup.log ? *setup.log : SystemLog::system()),
      setup_(std::make_unique<AppSetup>(std::move(setup))),
      log_(AppLog::logger("review", setup_->log ? *setup_->log : SystemLog::system())),
      navigator_(std::make_unique<Navigator>()) {}

ModelGround::~ModelGround() = default;

void ModelGround::later(std::function<void()> work) { MainQueue::post(life_.guard(std::move(work))); }

std::string ModelGround::shown(std::string_view text) { return withoutSecrets(text); }

std::optional<std::pair<MarketFamily, Regime>> ModelGround::regimeNow() const { return app::regimeNow(*review); }

}  // namespace qx::app
