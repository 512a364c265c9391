/*
 * Workers take positions from one shared counter, and one internal stop source joins the caller's
 * stop with the first failure. A worker that sees the stop between reads just returns, so a
 * cancelled call can end without an error and with positions never decoded.
 */
#include "Pools/SolanaReads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "Solana/SolanaSource.h"

namespace qx::SolanaReads {

void each(const SolanaSource& source, const std::vector<std::string>& signatures, std::size_t width,
          std::stop_token stop, const std::function<void(std::size_t, const nlohmann::json&)>& decode) {
  std::stop_source cancel;
  std::stop_callback forward(stop, [&cancel] { cancel.request_stop(); });
  std::mutex failureMutex;
  std::exception_ptr failure;
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t at = next++; at < signatures.size(); at = next++) {
      if (cancel.stop_requested()) return;
      try {
        const auto transaction = source.transaction(signatures[at], cancel.get_token());
        if (transaction) decode(at, *transaction);
      } catch (...) {
        std::lock_guard lock(failureMutex);
        // Only the first error is kept; later ones, such as reads failing because of the cancel,
        // are dropped.
        if (!failure) failure = std::current_exception();
        cancel.request_stop();
        return;
      }
    }
  };
  const std::size_t workers = std::min(width, signatures.size());
  if (workers <= 1) {
    work();
  } else {
    // Leaving this block joins the threads, so `failure` can be read below without the mutex.
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) threads.emplace_back(work);
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace qx::SolanaReads
