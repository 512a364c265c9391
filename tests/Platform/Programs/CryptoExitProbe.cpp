// Leaves main while a worker that drew random bytes is still ending: its work has returned
// (all a Qt thread's wait, or a detached thread's last word, can tell), the C library has yet
// to free the thread's own values. A sanitized build's leak check, run as the process ends,
// then reports whatever the ending lost.
//
//   probe_CryptoExit [--kept]
//
// "--kept" starts as the programs do, keeping the crypto library's state through the exit.
// Exits 3 when no random bytes could be drawn.

#include <openssl/rand.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "Platform/CryptoExit.h"

namespace {

using namespace std::chrono_literals;

pthread_key_t slowEnd;
std::atomic<int> drawn{0};

}  // namespace

int main(int argc, char** argv) {
  const bool kept = argc > 1 && std::string_view(argv[1]) == "--kept";
  // Registered before anything of the crypto library, so it runs after that library's own exit
  // handler (when there is one), and gives the worker the time to end before the leak check.
  std::atexit([] { std::this_thread::sleep_for(600ms); });
  // Made before the crypto library's own key, so an ending thread frees this value first: its
  // slow end holds the worker between the two steps while the program exits.
  pthread_key_create(&slowEnd, [](void*) { std::this_thread::sleep_for(300ms); });
  if (kept) qx::keepCryptoThroughExit();
  std::thread([] {
    pthread_setspecific(slowEnd, &slowEnd);
    unsigned char bytes[16];
    const bool ok = RAND_bytes(bytes, sizeof bytes) == 1 && RAND_priv_bytes(bytes, sizeof bytes) == 1;
    drawn = ok ? 1 : 2;
  }).detach();
  while (drawn == 0) std::this_thread::sleep_for(1ms);
  return drawn == 1 ? 0 : 3;
}
