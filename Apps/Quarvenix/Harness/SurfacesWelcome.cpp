// The first-run screens over made-up readers: the welcome screen (wide and narrow), the
// add-wallet sheet in its states, the read help and the wallets menu.
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidget>

#include "Foundation/L10n.h"
#include "Harness/SurfaceRender.h"
#include "Model/Problems/ProblemsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Onboarding/AddWalletSheet.h"
#include "Onboarding/ReadHelp.h"
#include "Onboarding/WalletsMenu.h"
#include "Onboarding/Welcome.h"
#include "Theme/Components.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

// Also the address that "trader.eth" resolves to, so the surfaces for a typed address and for a
// typed name end at the same wallet.
const std::string kEvm = "0x51a0c3e7b9d2f4a6810c5e3d7b9a2f4c6e8de2f1";
const std::string kSol = "7xKpVb3mQ9nR2sT4uW6yZ8aC1dE3fG5hJ7kL9mNq9Tz";
/// The Solana wallet of the first read's sample progress.
const std::string kPastedSolana = "7Kd2WqRbN5xHfTzLmY3cPvEg8sJuA1nBoDkZ4tQeXrV9";

/// Readers that answer at once: every network readable but the EVM chains a free key does
/// not cover, activity on Base and Arbitrum, and one known name.
EntryReaders madeUpReaders() {
  EntryReaders readers;
  readers.status = [](const Network& network) {
    // These four networks come back as not readable; any other one is readable, and Solana alone
    // carries a note.
    const bool locked = network == Network::base() || network == Network::optimism() || network == Network::bsc() ||
                        network == Network::avalanche();
    std::optional<std::string> note;
    if (network == Network::solana()) note = "public endpoint";
    return SourceStatus{!locked, note};
  };
  readers.activity = [](const std::string&, const Network& network, std::stop_token) -> std::optional<bool> {
    // Activity on Ethereum and Arbitrum, and a definite no elsewhere. The empty optional is never
    // returned.
    return network == Network::ethereum() || network == Network::arbitrum();
  };
  // An unknown name is reported by throwing, not by an empty text: "nobody.eth" gives "nobody.eth
  // has no address."
  readers.resolve = [](const std::string& name, std::stop_token) -> std::string {
    if (name == "trader.eth") return kEvm;
    throw std::runtime_error(name + " has no address.");
  };
  return readers;
}

// The order counts: the lookup and the choice of networks take no arguments and work from what the
// entry already holds. All three steps also run for empty or unusable text, which is how the empty
// and problem surfaces come about.
std::shared_ptr<WalletEntry> entryFor(const std::string& typed) {
  auto entry = std::make_shared<WalletEntry>(madeUpReaders());
  entry->setAddress(typed);
  entry->lookUpName();
  entry->pickNetworks();
  return entry;
}

// Sets a view on a filled ground and takes it over: once parented, the view is deleted with the
// holder. The width includes the margins of 24 on either side, so a width of 560 leaves 512 for
// the view.
std::unique_ptr<QWidget> grounded(QWidget* view, int width, PaletteColor colour = PaletteColor::ground) {
  auto holder = std::make_unique<QWidget>();
  // Has Qt paint the palette's Window colour, set just below, behind the view.
  holder->setAutoFillBackground(true);
  QPalette palette = holder->palette();
  palette.setColor(QPalette::Window, Theme::color(colour));
  holder->setPalette(palette);
  auto* layout = new QVBoxLayout(holder.get());
  layout->setContentsMargins(24, 24, 24, 24);
  view->setParent(holder.get());
  layout->addWidget(view);
  holder->setFixedWidth(width);
  return holder;
}

std::unique_ptr<QWidget> sheet(const std::string& typed) {
  auto* view = new AddWalletSheet([](const Wallet&) {}, entryFor(typed));
  view->runner().settle();
  // Makes the sheet a plain child widget. With the flags of a window it would stand on its own
  // instead of sitting in the holder's layout.
  view->setWindowFlags(Qt::Widget);
  view->refresh();
  // The extra 48 makes up for the holder's two margins, so the sheet itself keeps its zoomed 540.
  return grounded(view, static_cast<int>(zoomed(540)) + 48);
}

// Returned without a ground around it, unlike the sheet; its surfaces each name a full size
// instead.
std::unique_ptr<QWidget> welcome(const std::string& typed) {
  auto view = std::make_unique<WelcomeView>([](const Wallet&) {}, [] {}, entryFor(typed));
  view->runner().settle();
  return view;
}

std::unique_ptr<QWidget> readHelp(AppModel& model) {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setSpacing(14);
  // The help is dereferenced without a test, so only causes that have one may be listed here.
  for (const auto cause : {SourceError::Cause::rateLimited, SourceError::Cause::keyRefused, SourceError::Cause::unreadable}) {
    const auto help = ReadHelp::of(cause);
    auto* sentence = new ThemedLabel(qtext(help->sentence), 13, QFont::Normal, PaletteColor::body, column);
    // Without wrapping, a long sentence would ask for its full length on one line, more than the
    // column has.
    sentence->setWordWrap(true);
    layout->addWidget(sentence);
    // Aligned left so that the button keeps its own width and is not stretched across the column.
    layout->addWidget(
        new ReadHelpButton(publishedOf(model), reviewOf(model), problemsOf(model), *help, "HTTP 500", column), 0,
        Qt::AlignLeft);
  }
  return grounded(column, 560);
}

// Stacks the control in both settings of its flag above the menu, so that one picture shows all
// three.
std::unique_ptr<QWidget> walletsMenu(AppModel& model) {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setSpacing(12);
  auto* tile = new WalletsMenu(publishedOf(model), walletsOf(model), true, column);
  tile->setFixedWidth(static_cast<int>(zoomed(240)));
  layout->addWidget(tile);
  layout->addWidget(new WalletsMenu(publishedOf(model), walletsOf(model), false, column), 0, Qt::AlignLeft);
  auto* menu = WalletsMenu::menu(publishedOf(model), walletsOf(model), column);
  // A QMenu is a popup window by default; as a plain widget it is laid out in the column and drawn
  // with it.
  menu->setWindowFlags(Qt::Widget);
  layout->addWidget(menu, 0, Qt::AlignLeft);
  return grounded(column, 420);
}

}  // namespace

// Only the read help and the wallets menu use the model, so it has to outlive their views. The
// others get a new entry with made-up readers at each draw.
void addWelcomeSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  // The prepare step is empty because each view sets up what it needs by itself.
  const auto add = [&surfaces](std::string name, std::optional<QSizeF> size, std::function<std::unique_ptr<QWidget>()> view) {
    surfaces.push_back({std::move(name), size, [] {}, std::move(view)});
  };
  // The wide welcome as it opens, and with a Solana address pasted: every network it can be
  // read on picked.
  add("welcome", QSizeF(1280, 860), [] { return welcome(""); });
  add("welcome-solana", QSizeF(1280, 860), [] { return welcome(kPastedSolana); });
  add("welcome-narrow", QSizeF(900, 1100), [] { return welcome(kEvm); });
  add("welcome-problem", QSizeF(900, 1100), [] { return welcome("not an address"); });
  add("add-wallet-empty", std::nullopt, [] { return sheet(""); });
  add("add-wallet-evm", std::nullopt, [] { return sheet(kEvm); });
  add("add-wallet-solana", std::nullopt, [] { return sheet(kSol); });
  // Goes through the lookup, which finds an address; the next surface takes the same path to its
  // failure.
  add("add-wallet-name", std::nullopt, [] { return sheet("trader.eth"); });
  add("add-wallet-error", std::nullopt, [] { return sheet("nobody.eth"); });
  add("read-help", std::nullopt, [&model] { return readHelp(model); });
  add("wallets-menu", std::nullopt, [&model] { return walletsMenu(model); });
}

}  // namespace qx::app
