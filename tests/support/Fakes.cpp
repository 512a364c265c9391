/*
 * Gives tests controllable time, throwaway files and a temporary locale. FakeSleeper turns a wait
 * into a record and, when it has a clock, a jump of that clock, so timing code runs without real
 * delay. TempDir and LocaleScope undo their effect in their destructors, so each must outlive the
 * code that relies on it.
 */
#include "support/Fakes.h"

#include "Foundation/Fmt.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace qx::test {

bool FakeSleeper::sleep(double seconds, std::stop_token stop) const {
  {
    std::lock_guard lock(mutex_);
    waits_.push_back(seconds);
  }
  // The wait counts in full even when a stop was already requested; only the return value reports
  // the stop.
  if (clock_) clock_->advance(seconds);
  return !stop.stop_requested();
}

std::vector<double> FakeSleeper::waits() const {
  std::lock_guard lock(mutex_);
  return waits_;
}

void FakeSleeper::clear() {
  std::lock_guard lock(mutex_);
  waits_.clear();
}

std::string fileText(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::stringstream text;
  text << stream.rdbuf();
  return text.str();
}

void writeFileText(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

TempDir::TempDir() {
  std::random_device device;
  std::mt19937_64 generator(device());
  for (int attempt = 0; attempt < 16; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() / ("qx-test-" + std::to_string(generator()));
    std::error_code error;
    // False for a name that already exists, so a folder made by someone else is not adopted and
    // later deleted by the destructor.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("could not make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

LocaleScope::LocaleScope(std::string localeID) : saved_(Fmt::currentLocale()) { Fmt::setCurrentLocale(std::move(localeID)); }

LocaleScope::~LocaleScope() { Fmt::setCurrentLocale(saved_); }

}  // namespace qx::test
