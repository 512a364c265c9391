/*
 * Collects what the trader needs to report a problem by hand: a description, an editable
 * diagnostic text and a list of recent crash files. The first show calls fill(), which picks the
 * crash files from disk, puts them into the model's report and writes the result to the lower
 * editor. Text handed over through the model's reportWhat is redacted and placed above the
 * description. Copy and Email… both read message(), which is composed from the two editors at that
 * moment, so edits are included. Any edit takes back the copied mark, and refreshActions() derives
 * the buttons and the hint from that mark and the support address.
 */
#include "Advisor/ProblemReport.h"

#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Foundation/CrashGuard.h"
#include "Foundation/L10n.h"
#include "Foundation/ProblemReport.h"
#include "Foundation/Redaction.h"
#include "Model/BuildInfo.h"
#include "Model/Problems/ProblemsModel.h"
#include "Model/Published.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

// Keeps the fraction when milliseconds become seconds, so 1,500 ms gives 1.5. A file without a
// valid stamp gives NaN, which callers must test with isfinite before they sort or store it.
Date modified(const QFileInfo& info) {
  const auto at = info.lastModified();
  if (!at.isValid()) return std::nan("");
  return static_cast<double>(at.toMSecsSinceEpoch()) / 1000.0;
}

QPlainTextEdit* editor(double size, bool mono, int height, const QString& label, QWidget* parent) {
  auto* edit = new QPlainTextEdit(parent);
  QFont font = Theme::ui(size);
  if (mono) {
    font.setFamily(QStringLiteral("DejaVu Sans Mono"));
    // The hint lets Qt choose another fixed-width font where the named family is not installed.
    font.setStyleHint(QFont::Monospace);
  }
  edit->setFont(font);
  edit->setFixedHeight(height);
  // The visible heading is a separate label, so the editor needs its own name for screen readers.
  edit->setAccessibleName(label);
  edit->document()->setDocumentMargin(4);
  edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  return edit;
}

}  // namespace

std::optional<std::string> ProblemReportWindow::buildSupport() { return BuildInfo::value(BuildInfo::kSupportEmailKey); }

// The programs make no core dump, so the system's crash reporter writes nothing of theirs: each
// writes its own crash report. Where no data folder is known, the system's folder as before.
std::filesystem::path ProblemReportWindow::defaultCrashFolder() {
  return CrashGuard::defaultFolder().value_or("/var/crash");
}

bool ProblemReportWindow::ownCrash(std::string_view name) {
  // The satellites' crash reports ("quarvenix-host-20260528-202640-4242.crash").
  if (name.starts_with("quarvenix-") && CrashGuard::isReportName(name)) return true;
  // Our own crash files: those named after the program, and the system's crash files of
  // our executable ("_usr_bin_Quarvenix.1000.crash").
  for (const std::string_view own : {"Vornacle", "Quarvenix"}) {
    if (name.starts_with(own)) return true;
    // The underscore before and the dot after make the program name a whole part of the file name.
    // A longer executable name that merely begins the same way has no dot at that place and does
    // not match.
    const std::string marked = "_" + std::string(own) + ".";
    if (name.starts_with("_") && name.find(marked) != std::string_view::npos) return true;
  }
  return false;
}

std::vector<std::filesystem::path> ProblemReportWindow::crashReports(const std::filesystem::path& folder, Date now) {
  const QDir dir(QString::fromStdString(folder.string()));
  if (!dir.exists()) return {};
  std::vector<std::pair<Date, std::filesystem::path>> kept;
  for (const auto& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    if (!ownCrash(info.fileName().toStdString())) continue;
    const Date at = modified(info);
    // The age limit is 1,209,600 seconds: a file one second younger stays, one exactly that old is
    // dropped. A stamp later than `now` gives a negative age and stays. The test is negated so
    // that a NaN `now` drops the file too.
    if (!std::isfinite(at) || !(now - at < kCrashAge)) continue;
    kept.emplace_back(at, std::filesystem::path(info.absoluteFilePath().toStdString()));
  }
  // Compares stamps alone; the stable sort leaves files with equal stamps in the order the folder
  // listing gave them.
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::filesystem::path> list;
  // Moves the paths out, so `kept` holds only empty shells afterwards and must not be read again.
  for (auto& [at, path] : kept) list.push_back(std::move(path));
  return list;
}

std::optional<QUrl> ProblemReportWindow::mailto(std::string_view address, std::string_view message) {
  // A plain address only: anything that could add recipients, headers or a body of its own
  // to the link is refused.
  if (address.empty() || std::count(address.begin(), address.end(), '@') != 1) return std::nullopt;
  for (const char c : address) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as a control
    // character in the `<= 0x20` test. The cast keeps such bytes above 0x7f, so they pass.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f || c == '?' || c == '#' || c == '&' || c == '%' || c == ',' || c == '<' || c == '>' ||
        c == '"')
      return std::nullopt;
  }
  // Both values are percent-encoded before they are joined, so a `&` in the message becomes `%26`
  // and stays inside the body instead of starting another field. The result is plain ASCII, which
  // is why reading it as Latin-1 below loses nothing.
  const QByteArray query = "subject=" + QUrl::toPercentEncoding(qtext(L10n("Vornacle problem report"))) +
                           "&body=" + QUrl::toPercentEncoding(qtext(message));
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setPath(qtext(address));
  url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

std::string ProblemReportWindow::joined(std::string_view handed, std::string_view what) {
  // Without earlier text the handed text stands alone, with no trailing blank lines: "A" over ""
  // gives "A", while "A" over "B" gives "A", an empty line, then "B".
  if (what.empty()) return std::string(handed);
  return std::string(handed) + "\n\n" + std::string(what);
}

ProblemReportWindow::ProblemReportWindow(const Published& published, ProblemsModel& problemsModel,
                                         std::optional<std::string> support, std::filesystem::path crashFolder,
                                         QWidget* parent)
    : QWidget(parent), published_(published), problemsModel_(problemsModel), crashFolder_(std::move(crashFolder)) {
  // An empty address is stored as none, so the rest of the window has a single "no address" state
  // to test.
  if (support && !support->empty()) support_ = std::move(support);
  setWindowTitle(qtext(L10n("Report a Problem")));
  setObjectName(QStringLiteral("report"));
  fillGround(this, PaletteColor::ground);
  setFixedWidth(static_cast<int>(std::lround(zoomed(620))));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  column->addWidget(new ThemedLabel(qtext(L10n("Report a Problem")), 20, QFont::DemiBold, PaletteColor::ink, this));
  auto* intro = new ThemedLabel(
      qtext(L10n("Describe the issue. The diagnostic report below is sent along with your message, with wallet "
                 "addresses, names, keys, and dollar amounts stripped out. You can review and edit it before sending.")),
      13, QFont::Normal, PaletteColor::body, this);
  intro->setWordWrap(true);
  column->addWidget(intro);
  column->addWidget(new ThemedLabel(qtext(L10n("The problem")), 15, QFont::DemiBold, PaletteColor::ink, this));
  what_ = editor(13, false, 90, qtext(L10n("The problem")), this);
  column->addWidget(what_);
  column->addWidget(new ThemedLabel(qtext(L10n("The report")), 15, QFont::DemiBold, PaletteColor::ink, this));
  details_ = editor(11, true, 220, qtext(L10n("The report")), this);
  column->addWidget(details_);

  crashRow_ = new QWidget(this);
  auto* crashLine = new QHBoxLayout(crashRow_);
  crashLine->setContentsMargins(0, 0, 0, 0);
  crashLine->setSpacing(8);
  crashText_ = new ThemedLabel({}, 12, QFont::Normal, PaletteColor::muted, crashRow_);
  crashText_->setWordWrap(true);
  crashLine->addWidget(crashText_, 1);
  auto* show = new AppButton(qtext(L10n("Show in File Manager")), ButtonKind::edged, ControlSize::regular, crashRow_);
  connect(show, &QAbstractButton::clicked, this, [this] {
    // The crash list comes from one folder without its subfolders, so the parent of the first file
    // is the folder of them all.
    if (!crashes_.empty())
      QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(crashes_.front().parent_path().string())));
  });
  crashLine->addWidget(show);
  crashRow_->hide();
  column->addWidget(crashRow_);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  hint_ = new ThemedLabel(qtext(L10n("Copy the report, then send it in a message.")), 12, QFont::Normal,
                          PaletteColor::muted, this);
  actions->addWidget(hint_);
  actions->addStretch(1);
  copyButton_ = new AppButton(qtext(L10n("Copy")), ButtonKind::edged, ControlSize::regular, this);
  connect(copyButton_, &QAbstractButton::clicked, this, [this] { copy(); });
  actions->addWidget(copyButton_);
  emailButton_ = new AppButton(qtext(L10n("Email…")), ButtonKind::ink, ControlSize::regular, this);
  emailButton_->setShortcut(QKeySequence(Qt::Key_Return));
  connect(emailButton_, &QAbstractButton::clicked, this, [this] {
    if (!support_) return;
    // The link is built at the click, so it carries the text as it stands then.
    if (const auto url = mailto(*support_, message())) QDesktopServices::openUrl(*url);
  });
  actions->addWidget(emailButton_);
  column->addLayout(actions);

  // These connections come after both editors and the buttons exist, because setCopied() reaches
  // into the copy button, the hint and the email button.
  connect(what_, &QPlainTextEdit::textChanged, this, [this] { setCopied(false); });
  connect(details_, &QPlainTextEdit::textChanged, this, [this] { setCopied(false); });
  // Covers text that arrives while the window exists. The callback captures `this`, so its
  // subscription is kept as a member of the window.
  watches_.push_back(problemsModel_.reportWhat.subscribe([this] { take(); }));
  refreshActions();
}

void ProblemReportWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Filling again on a later show would replace the report text and lose the trader's edits, so
  // only an unfilled window is filled here.
  if (!filled_) fill(static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

void ProblemReportWindow::fill(Date now) {
  filled_ = true;
  crashes_ = crashReports(crashFolder_, now);
  auto report = problemsModel_.problemReport();
  // The files found on disk replace whatever crash entries the model's report came with, so the
  // report and the crash row speak of the same files.
  report.crashes.clear();
  for (const auto& path : crashes_) {
    const Date at = modified(QFileInfo(QString::fromStdString(path.string())));
    // A file can vanish between the listing and this second look; it then has no valid stamp and
    // is dated `now`, so that no NaN gets into the report.
    report.crashes.push_back({path.filename().string(), std::isfinite(at) ? at : now});
  }
  details_->setPlainText(qtext(report.details(published_.now())));
  crashText_->setText(qtext(crashLine()));
  crashRow_->setVisible(!crashes_.empty());
  setCopied(false);
  // Picks up text that was already waiting in the model before the window subscribed.
  take();
}

std::string ProblemReportWindow::crashLine() const {
  if (crashes_.empty()) return {};
  return Display::inflected(
      "^[%lld crash report](inflect: true) from the last 14 days. Attach ^[them](agreeWithArgument: 1) to your message.",
      {static_cast<long long>(crashes_.size())});
}

void ProblemReportWindow::take() {
  // This is a copy, since the next step empties the model's value. Emptying it before the editor
  // changes means the text is added once: a further call finds nothing and returns.
  const auto handed = *problemsModel_.reportWhat;
  if (!handed) return;
  problemsModel_.reportWhat = std::nullopt;
  // Handed-over text may carry an error with an address or a key in it.
  setWhat(joined(Redact::text(*handed), what()));
}

void ProblemReportWindow::copy() {
  if (auto* clipboard = QGuiApplication::clipboard()) {
    clipboard->clear();
    clipboard->setText(qtext(message()));
  }
  // The mark lasts until either editor changes or the window is filled again; it tells the trader
  // that the text on screen is the text that was copied.
  setCopied(true);
}

std::string ProblemReportWindow::what() const { return what_->toPlainText().toStdString(); }
std::string ProblemReportWindow::details() const { return details_->toPlainText().toStdString(); }
std::string ProblemReportWindow::message() const { return ProblemReport::message(what(), details()); }
void ProblemReportWindow::setWhat(const std::string& text) { what_->setPlainText(qtext(text)); }
void ProblemReportWindow::setDetails(const std::string& text) { details_->setPlainText(qtext(text)); }

void ProblemReportWindow::setCopied(bool copied) {
  copied_ = copied;
  refreshActions();
}

void ProblemReportWindow::refreshActions() {
  copyButton_->setText(qtext(copied_ ? L10n("Done") : L10n("Copy")));
  // The hint shows only when the build has no address; an address that forms no link
  // shows neither the hint nor the button.
  hint_->setVisible(!support_);
  // An empty message is enough for this check, because only the address can be refused; the
  // message is merely encoded.
  emailButton_->setVisible(support_ && mailto(*support_, "").has_value());
}

ProblemReportWindow* openProblemReport(const Published& published, ProblemsModel& problemsModel) {
  // The pointer clears itself when the window is destroyed, and the window deletes itself on
  // close. The next call after a close therefore builds a new one, while a call during its life
  // brings the same window forward with its text intact.
  static QPointer<ProblemReportWindow> open;
  static const ProblemsModel* owner = nullptr;
  // A window over another model (one that went away) is not shown again.
  if (open && owner != &problemsModel) delete open.data();
  owner = &problemsModel;
  if (!open) {
    open = new ProblemReportWindow(published, problemsModel);
    open->setAttribute(Qt::WA_DeleteOnClose);
  }
  open->show();
  open->raise();
  open->activateWindow();
  return open;
}

}  // namespace qx::app
