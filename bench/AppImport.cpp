// File › Import Trades from File… as a trader goes through it, timed from the chosen file to
// the drawn overview: the application object the program builds (its model and main window,
// shown offscreen at a desktop size), a Binance trade history of 10,000 or 30,000 round trips
// (two rows each) handed to the import as the file dialog hands it, and the reviews the model
// then runs by itself. Two histories: trades spread over a year and 120 tokens
// (ImportToOverview), and a trader who rolls each sale into the next buy, one rotation chain
// through the whole file (ImportRollingChain). Each stage is a counter, in seconds: "file_s" until the import's alert
// (the file read, checked and kept), "first_s" until the first pass's review (of the last 30
// days; an imported file is read whole, so it is the whole history's) is the model's,
// "whole_s" until the whole history's review is (none more for a file alone), and "window_s"
// until the window has taken it in and is drawn. "then_s" is the follow-up passes after that
// (price paths, pools), untimed, and "then_cpu_s" the CPU seconds they take: with no network
// they should not wait. "peakMB" is the process's peak resident memory over the timed stages.
//
// No origin answers: every origin the review object, its readers and the price tape reach is
// a port of 127.0.0.1 that this process holds bound and never listens on, so each read is
// refused at once, as a service that is down refuses it (the machine keeps its network, so
// the refusal is not taken for being offline). Every iteration starts over in
// an empty profile, with the results earlier reviews kept in the process dropped. With
// QX_BENCH_IMPORT_LOG set, the model's log of each iteration goes to the standard error, to
// name the pass that waits.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "AppWindowModel.h"
#include "BenchAssets.h"
#include "Guard.h"
#include "PeakMemory.h"
#include "Foundation/Calendar.h"
#include "Foundation/Clock.h"
#include "Foundation/Defaults.h"
#include "Foundation/Keychain.h"
#include "Model/AppModelMaker.h"
#include "Model/AppSetup.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Workspace.h"
#include "Onboarding/WalletsMenu.h"
#include "Platform/HeapSetup.h"
#include "Platform/SecretStoreMemory.h"
#include "Platform/SystemLogMemory.h"
#include "Records/Review.h"
#include "Review/ReviewerRecipe.h"
#include "Shell/MainWindow.h"
#include "Shell/QuarvenixApp.h"

namespace {

using namespace qx;
using Moment = std::chrono::steady_clock::time_point;

/// A port of 127.0.0.1 bound for the life of the process and never listened on: a connection
/// to it is refused at once, and no other program can take it meanwhile.
int closedPort() {
  static const int port = [] {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      std::abort();
    }
    return static_cast<int>(ntohs(address.sin_port));
  }();
  return port;
}

std::string nowhere() { return "http://127.0.0.1:" + std::to_string(closedPort()); }

/// The profile every iteration starts from: its folders under one temporary folder for the
/// process, emptied before each iteration, and every origin variable at the closed port.
struct Profile {
  std::filesystem::path root;

  Profile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quarvenix-bench-import-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    root = pattern;
    setenv("HOME", (root / "home").c_str(), 1);
    for (const char* name : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      setenv(name, (root / name).c_str(), 1);
    }
    for (const auto& variable : ReviewerRecipe::originVariables()) setenv(variable.c_str(), nowhere().c_str(), 1);
    setenv("SOLANA_RPC_URL", nowhere().c_str(), 1);
    for (const char* key : {"ETHERSCAN_API_KEY", "DUNE_API_KEY"}) unsetenv(key);
  }

  /// Empties the profile's folders.
  void clear() const {
    for (const char* name : {"home", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      std::error_code ignored;
      std::filesystem::remove_all(root / name, ignored);
      std::filesystem::create_directories(root / name);
    }
  }

  ~Profile() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

Profile& profile() {
  static Profile made;
  return made;
}

/// "2024-05-01 13:04:05": a moment as the export writes it, in UTC.
std::string exportDate(Date at) {
  const auto seconds = static_cast<std::time_t>(at);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

/// The rows of a Binance trade history, as the export writes them: each a trade of a token
/// against USDT with its fee in USDT, handed out newest first under the export's header.
class ExportRows {
 public:
  explicit ExportRows(std::size_t count) { rows_.reserve(count); }

  void add(Date at, const std::string& ticker, bool buy, double cost, double amount, double fee) {
    char line[200];
    const int written = std::snprintf(line, sizeof line, "%s,%sUSDT,%s,%.8g,%.8g%s,%.6fUSDT,%.6fUSDT\n",
                                      exportDate(at).c_str(), ticker.c_str(), buy ? "BUY" : "SELL", cost / amount,
                                      amount, ticker.c_str(), cost, fee);
    rows_.push_back({at, std::string(line, static_cast<std::size_t>(written))});
  }

  std::string text() {
    std::sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) { return a.at > b.at; });
    std::string text = "Date(UTC),Pair,Side,Price,Executed,Amount,Fee\n";
    for (const auto& row : rows_) text += row.line;
    return text;
  }

 private:
  struct Row {
    Date at;
    std::string line;
  };
  std::vector<Row> rows_;
};

/// The ticker of token `token` of a made-up history: `prefix` and two letters.
std::string tickerOf(const char* prefix, std::size_t token) {
  return std::string(prefix) + static_cast<char>('A' + token / 26) + static_cast<char>('A' + token % 26);
}

/// A starting price for each of `N` tokens, from 0.0025 to 400 dollars.
template <std::size_t N>
std::array<double, N> startingPrices(std::mt19937_64& draw, std::uniform_real_distribution<double>& unit) {
  std::array<double, N> price{};
  for (auto& each : price) each = std::exp(unit(draw) * 12 - 6);
  return price;
}

/// A Binance trade history of `trades` round trips over the year up to an hour before `now`,
/// newest row first as the exchange writes it: each a buy and a later sell of the same amount
/// of one of 120 tokens against USDT, the fee in USDT. Made from a fixed seed.
std::string binanceHistory(std::int64_t trades, Date now) {
  constexpr int tokens = 120;
  std::mt19937_64 draw(0x1e4a0000ULL + static_cast<std::uint64_t>(trades));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::array<double, tokens> price = startingPrices<tokens>(draw, unit);
  const Date first = now - 365 * 86'400.0;
  const double step = (now - 3'600 - first) / static_cast<double>(trades);
  ExportRows rows(static_cast<std::size_t>(trades) * 2);
  for (std::int64_t trade = 0; trade < trades; ++trade) {
    const auto token = static_cast<std::size_t>(trade % tokens);
    const std::string ticker = tickerOf("QX", token);
    const Date bought = first + step * static_cast<double>(trade);
    // Held from five minutes to three days, and sold before the token's next buy, so that
    // every round trip stays one.
    const Date sold = bought + 300 + unit(draw) * std::min(3 * 86'400.0, 0.8 * tokens * step - 300);
    const double dollars = 50 + unit(draw) * 1'950;
    const double amount = dollars / price[token];
    const double move = 1 + (unit(draw) - 0.45) * 0.5;
    rows.add(bought, ticker, true, dollars, amount, dollars * 0.001);
    rows.add(sold, ticker, false, dollars * move, amount, dollars * move * 0.001);
    price[token] *= move;
  }
  return rows.text();
}

/// A Binance trade history of a trader who rolls each sale into the next buy: `trades` round
/// trips ending an hour before `now`, newest row first. Each roll buys one of 150 tokens
/// with about what the last sale brought (90 % to 115 % of it: the rest waits for a later
/// buy, or fresh money joins), sells it 20 minutes later and buys the next token 5 minutes
/// after that; about one roll in 25 also buys a second token a minute later and holds it for
/// one to four days (still held where that runs past the end), and its sale joins the roll
/// again. So the trips make one rotation chain as long as the history, as such a trader's do.
/// Made from a fixed seed.
std::string rollingHistory(std::int64_t trades, Date now) {
  constexpr std::size_t tokens = 150;
  std::mt19937_64 draw(0x2011a000ULL + static_cast<std::uint64_t>(trades));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::array<double, tokens> price = startingPrices<tokens>(draw, unit);
  std::array<Date, tokens> heldUntil{};
  constexpr double roll = 1'500;
  const Date end = now - 3'600;
  Date at = end - roll * static_cast<double>(trades);
  ExportRows rows(static_cast<std::size_t>(trades) * 2);
  // A trip: bought at `open`, sold at `close` (none: still held) for its price's move.
  const auto trip = [&](std::size_t token, Date open, std::optional<Date> close, double dollars) {
    const double amount = dollars / price[token];
    const double move = 1 + (unit(draw) - 0.49) * 0.12;
    rows.add(open, tickerOf("QR", token), true, dollars, amount, dollars * 0.001);
    if (close) rows.add(*close, tickerOf("QR", token), false, dollars * move, amount, dollars * move * 0.001);
    price[token] *= move;
    heldUntil[token] = close.value_or(now);
    return dollars * move;
  };
  const auto freeToken = [&](Date when) {
    auto token = static_cast<std::size_t>(draw() % tokens);
    while (heldUntil[token] >= when) token = (token + 1) % tokens;
    return token;
  };
  double money = 500;
  std::int64_t made = 0;
  while (made < trades) {
    const double dollars = (0.8 * money + 100) * (0.9 + 0.25 * unit(draw));
    money = trip(freeToken(at), at, at + 1'200, dollars);
    ++made;
    if (draw() % 25 == 0 && made < trades) {
      const Date close = at + 60 + 86'400.0 * (1 + 3 * unit(draw));
      trip(freeToken(at + 60), at + 60, close < end ? std::optional<Date>(close) : std::nullopt, 40 + 100 * unit(draw));
      ++made;
    }
    at += roll;
  }
  return rows.text();
}

/// The program's setup with the profile's folders, a keyring and a log in memory. Its origins
/// come from the profile's variables, as the program's do, so the review object and every
/// reader go to the closed port. Nothing of the trader's desktop is touched: no browser
/// manifest, no key.
app::AppSetup setupOverNowhere(SecretStoreMemory& secrets, SystemLogMemory& log, std::unique_ptr<Keychain>& keychain) {
  app::AppSetup setup = app::AppSetup::standard();
  keychain = std::make_unique<Keychain>(secrets, "app.quarvenix.bench");
  setup.keychain = keychain.get();
  setup.log = &log;
  setup.calendar = Calendar::utc();
  setup.nativeHosts = std::nullopt;
  setup.firewall = nullptr;
  setup.advisorLookups = false;
  return setup;
}

/// Runs the event loop, as the program's would run, until `done` holds; false when `seconds`
/// went by first. A timer wakes the loop so that `done` is looked at even while nothing comes.
bool runUntil(const std::function<bool()>& done, double seconds) {
  QTimer tick;
  tick.start(2);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

/// Nothing runs: no review pass, no result that follows one.
bool idle(app::AppModel& model) {
  return !app::reviewOf(model).progress->has_value() && app::followUpsOf(model).running() == 0 &&
         *app::walletsOf(model).importing == 0;
}

/// Lets the model come to rest: nothing runs, and nothing starts over the next fifth of a
/// second (a pass the model starts later, by a timer, is waited for too); false when `seconds`
/// went by first.
bool settle(app::AppModel& model, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!runUntil([&] { return idle(model); }, seconds)) return false;
    const auto calm = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    if (runUntil([&] { return !idle(model) || std::chrono::steady_clock::now() > calm; }, 1) && idle(model)) return true;
  }
  return false;
}

using qx::bench::peakMB;
using qx::bench::resetPeak;

double seconds(Moment from, Moment to) { return std::chrono::duration<double>(to - from).count(); }

/// The CPU seconds of the process so far, over all its threads.
double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/// The import of a history `history` writes, of `state.range(0)` round trips, named `name`.
void importToOverview(benchmark::State& state, const std::string& name, std::string (*history)(std::int64_t, Date)) {
  const std::int64_t trades = state.range(0);
  bench::application();
  auto& where = profile();
  // The file lies apart from the profile, as a download would.
  const auto file = where.root / (name + "-" + std::to_string(trades) + ".csv");
  {
    std::ofstream out(file, std::ios::binary);
    out << history(trades, Clock::system().now());
  }
  std::map<std::string, double> stages;
  double peak = 0;
  std::size_t trips = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench::forgetKeptResults();
    where.clear();
    SecretStoreMemory secrets;
    SystemLogMemory log;
    std::unique_ptr<Keychain> keychain;
    auto program = std::make_unique<app::QuarvenixApp>(setupOverNowhere(secrets, log, keychain));
    auto& model = program->model();
    program->window().resize(1440, 900);
    program->start();
    // The window as the trader finds it before choosing the file: whatever it shows at
    // start (the sample trader) read, drawn and still.
    if (!settle(model, 600)) state.SkipWithError("the window did not settle before the import");
    bench::draw(program->window());
    const auto before = *app::publishedOf(model).review;
    resetPeak();
    state.ResumeTiming();

    // 1. The file chosen: read, checked and kept off the GUI thread, then the alert.
    const Moment start = std::chrono::steady_clock::now();
    std::optional<Moment> alerted;
    app::WalletsMenu::importURLs({file}, app::walletsOf(model), [&](QMessageBox* alert) {
      alerted = std::chrono::steady_clock::now();
      alert->accept();
    });
    const auto traders = [&] {
      const auto& now = *app::publishedOf(model).review;
      // The trader's own review: the sample's review object is gone once a wallet is added.
      return now && now != before && !*app::reviewOf(model).sampleReviewer ? now : nullptr;
    };
    bool went = runUntil([&] { return alerted.has_value(); }, 600);
    // 2. The first review, of the last 30 days (a history no longer than that has no first
    // look: its review is the whole one).
    went = went && runUntil([&] { return traders() != nullptr; }, 600);
    const Moment first = std::chrono::steady_clock::now();
    // 3. The whole history's review.
    went = went && runUntil([&] { return traders() && !traders()->firstLook; }, 600);
    const Moment whole = std::chrono::steady_clock::now();
    // 4. The window takes it in and is drawn.
    bench::draw(program->window());
    const Moment drawn = std::chrono::steady_clock::now();
    if (!went) state.SkipWithError("the import did not reach the whole review");

    state.PauseTiming();
    peak = std::max(peak, peakMB());
    const auto reviewed = traders();
    trips = reviewed ? reviewed->trips.size() : 0;
    // What follows the drawn overview: the passes that read price paths and pools, which
    // find no origin answering, and the results that follow the review.
    const Moment after = std::chrono::steady_clock::now();
    const double cpuAfter = cpuSeconds();
    if (!settle(model, 600)) state.SkipWithError("the passes after the review did not end");
    const Moment settled = std::chrono::steady_clock::now();
    stages["then_cpu_s"] += cpuSeconds() - cpuAfter;
    if (alerted) stages["file_s"] += seconds(start, *alerted);
    stages["first_s"] += seconds(alerted.value_or(start), first);
    stages["whole_s"] += seconds(first, whole);
    stages["window_s"] += seconds(whole, drawn);
    stages["then_s"] += seconds(after, settled);
    if (std::getenv("QX_BENCH_IMPORT_LOG")) {
      for (const auto& line : log.lines()) std::fprintf(stderr, "log: %s %s\n", line.category.c_str(), line.message.c_str());
    }
    program.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  for (const auto& [name, total] : stages) {
    state.counters[name] = benchmark::Counter(total / static_cast<double>(state.iterations()));
  }
  state.counters["trips"] = static_cast<double>(trips);
  state.counters["peakMB"] = peak;
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

void ImportToOverview(benchmark::State& state) {
  importToOverview(state, "binance", binanceHistory);
  const std::int64_t trades = state.range(0);
  bench::goal(state, trades > 10'000 ? 7'000 : 2'000, trades, trades > 10'000 ? 30'000 : 10'000);
}

/// A rolling trader's file: one rotation chain through the whole history.
void ImportRollingChain(benchmark::State& state) {
  importToOverview(state, "binance-rolling", rollingHistory);
  const std::int64_t trades = state.range(0);
  bench::goal(state, trades > 10'000 ? 5'000 : 1'500, trades, trades > 10'000 ? 30'000 : 10'000);
}

const bool registered = [] {
  setUpHeap();
  // Offscreen, as the render harness draws; before the application is made.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  profile();
  // The guard runs a fifth of 10,000 trades, against the goal scaled to it.
  const std::vector<std::int64_t> sizes =
      bench::guarded() ? std::vector<std::int64_t>{bench::sized(10'000)} : std::vector<std::int64_t>{10'000, 30'000};
  for (const auto& [name, run] : {std::pair{"ImportToOverview", &ImportToOverview},
                                  std::pair{"ImportRollingChain", &ImportRollingChain}}) {
    for (const std::int64_t trades : sizes) {
      benchmark::RegisterBenchmark(name, run)
          ->Arg(trades)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1)
          ->MeasureProcessCPUTime()
          ->UseRealTime();
    }
  }
  return true;
}();

}  // namespace
