/*
 * Keeps a report on disk of keys shown with conflicting values while the application runs. The
 * timer hands the shown figures to look(), which checks this look's conflict lines against those
 * of the look before, keeps the repeated ones as faults and has write() replace the file with what
 * text() returns.
 */
#include "Harness/LiveFigures.h"

#include <QDateTime>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <utility>

namespace qx::app {

std::optional<std::filesystem::path> LiveFigures::file(bool testBuild) {
  if (!testBuild) return std::nullopt;
  const char* named = std::getenv("QX_FIGURES_FILE");
  if (!named || !*named) return std::nullopt;
  return std::filesystem::path(named);
}

LiveFigures::LiveFigures(std::filesystem::path file, QObject* parent) : QObject(parent), file_(std::move(file)) {
  Figures::startLiveRecording();
  // Written before the first tick, so a reader finds "looks 0" and "keys 0" rather than no file.
  write();
  timer_.setInterval(500);
  connect(&timer_, &QTimer::timeout, this, [this] {
    look(Figures::shown(), QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString());
  });
  timer_.start();
}

LiveFigures::~LiveFigures() { Figures::stopLiveRecording(); }

void LiveFigures::look(const std::vector<Figures::Seen>& seen, const std::string& at) {
  ++looks_;
  std::set<std::string> keys;
  for (const Figures::Seen& figure : seen) keys.insert(figure.key);
  keys_ = keys.size();
  std::set<std::string> now;
  for (std::string& line : Figures::conflicts(seen)) now.insert(std::move(line));
  // Shown so two looks in a row: not one change that reached one view before another.
  for (const std::string& line : now)
    if (last_.contains(line)) faults_.try_emplace(line, at);
  last_ = std::move(now);
  write();
}

std::string LiveFigures::text() const {
  std::string text = "looks " + std::to_string(looks_) + "\nkeys " + std::to_string(keys_) + "\n";
  for (const auto& [line, at] : faults_) text += line + ", first seen " + at + "\n";
  return text;
}

void LiveFigures::write() const {
  // Whole or not at all: a reader never finds half a file.
  const auto part = std::filesystem::path(file_.string() + ".part");
  {
    // This block closes the stream before the rename below moves the file.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << text();
    if (!out) {
      std::fprintf(stderr, "%s could not be written.\n", part.string().c_str());
      return;
    }
  }
  std::error_code failed;
  std::filesystem::rename(part, file_, failed);
  if (failed) std::fprintf(stderr, "%s could not be written: %s\n", file_.string().c_str(), failed.message().c_str());
}

}  // namespace qx::app
