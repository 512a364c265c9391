#pragma once

#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.h"
#include "Model/Async.h"

class QHBoxLayout;
class QPlainTextEdit;

namespace qx::app {

class AppButton;
class Published;
class ProblemsModel;
class ThemedLabel;

/// The window "Report a Problem": the trader's description over the diagnostic report,
/// which the trader may edit, the application's recent crash files, and Copy / Email….
class ProblemReportWindow : public QWidget {
  Q_OBJECT
 public:
  /// Crash files older than this are left out.
  static constexpr double kCrashAge = 14 * 86'400.0;

  /// `support` is the build's support address (none: the build has none); `crashFolder`
  /// the folder the programs write their crash reports to.
  ProblemReportWindow(const Published& published, ProblemsModel& problemsModel,
                      std::optional<std::string> support = buildSupport(),
                      std::filesystem::path crashFolder = defaultCrashFolder(), QWidget* parent = nullptr);

  /// The support address this build was made with; none without one.
  static std::optional<std::string> buildSupport();
  static std::filesystem::path defaultCrashFolder();
  /// This application's crash files in `folder` younger than 14 days at `now`, newest first;
  /// empty when the folder cannot be listed.
  static std::vector<std::filesystem::path> crashReports(const std::filesystem::path& folder, Date now);
  /// Whether a file name is one of this application's crash files.
  static bool ownCrash(std::string_view name);
  /// The new mail to `address` with the subject and the message as its body; none when
  /// the address cannot form a plain mail link.
  static std::optional<QUrl> mailto(std::string_view address, std::string_view message);
  /// The description after handed-over text arrives: that text first, an empty line, then
  /// what was there.
  static std::string joined(std::string_view handed, std::string_view what);

  /// Builds the crash list and the report afresh, then takes handed-over text. The crash
  /// files are picked by their stamps on disk against the wall clock `now`; the report is
  /// dated by the model's clock, as its errors are.
  void fill(Date now);
  /// Moves the text waiting in the model's `reportWhat` into the description.
  void take();
  /// Puts the whole message on the clipboard and marks it copied.
  void copy();
  std::string what() const;
  std::string details() const;
  std::string message() const;
  void setWhat(const std::string& text);
  void setDetails(const std::string& text);
  bool copied() const { return copied_; }
  const std::vector<std::filesystem::path>& crashes() const { return crashes_; }
  /// The crash row's text; empty without crash files.
  std::string crashLine() const;
  AppButton* copyButton() const { return copyButton_; }
  AppButton* emailButton() const { return emailButton_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void setCopied(bool copied);
  void refreshActions();

  const Published& published_;
  ProblemsModel& problemsModel_;
  std::optional<std::string> support_;
  std::filesystem::path crashFolder_;
  std::vector<std::filesystem::path> crashes_{};
  bool copied_ = false;
  bool filled_ = false;
  QPlainTextEdit* what_ = nullptr;
  QPlainTextEdit* details_ = nullptr;
  QWidget* crashRow_ = nullptr;
  ThemedLabel* crashText_ = nullptr;
  ThemedLabel* hint_ = nullptr;
  AppButton* copyButton_ = nullptr;
  AppButton* emailButton_ = nullptr;
  std::vector<Subscription> watches_{};
};

/// Opens the problem report window (one at a time) over the model; the Help menu's
/// "Report a Problem…" and the read help call it.
ProblemReportWindow* openProblemReport(const Published& published, ProblemsModel& problemsModel);

}  // namespace qx::app
