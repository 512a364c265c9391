#include "Charts/CardSheet.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDrag>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QSaveFile>
#include <QProcess>
#include <QShortcut>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "Foundation/L10n.h"
#include "Theme/AlertLook.h"
#include "Theme/Components.h"
#include "Theme/Theme.h"
#include "Theme/WindowSheet.h"

namespace qx::app {

namespace {
namespace card_sheet {

AppearanceName currentScheme() { return Theme::shared().appearance().value_or(AppearanceName::light); }

QString copyTitle(bool copied) {
  return copied ? qtext("\u2713 " + L10n("Done")) : qtext(L10n("Copy Image"));
}

}  // namespace card_sheet
}  // namespace

std::filesystem::path CardSheet::dragRoot() {
  return std::filesystem::path(QDir::tempPath().toStdString()) / "Quarvenix cards";
}

void CardSheet::pruneDragFolders() {
  // The root is shared by every run on this machine: a folder another running copy wrote a
  // moment ago may still be read by its receiver (or by the mail program a share started), so
  // only folders untouched for an hour go.
  const auto settled = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dragRoot(), error)) {
    std::error_code timeError;
    const auto written = entry.last_write_time(timeError);
    if (!timeError && written < settled) std::filesystem::remove_all(entry.path(), error);
  }
}

CardSheet::CardSheet(Texts texts, QSize aspect, std::string key, QWidget* options, Draw draw, QWidget* parent)
    : QDialog(parent), texts_(std::move(texts)), aspect_(aspect), key_(std::move(key)), draw_(std::move(draw)) {
  static const bool pruned = [] {
    pruneDragFolders();
    return true;
  }();
  (void)pruned;
  setWindowTitle(qtext(texts_.title));
  setModal(true);
  fillGround(this, PaletteColor::ground);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(32, 32, 32, 32);
  column->setSpacing(24);
  auto* heading = new QVBoxLayout;
  heading->setSpacing(2);
  auto* title = new ThemedLabel(qtext(texts_.title), 20, QFont::DemiBold, PaletteColor::ink, this);
  auto* subtitle = new ThemedLabel(qtext(texts_.subtitle), 13, QFont::Normal, PaletteColor::muted, this);
  subtitle->setWordWrap(true);
  heading->addWidget(title);
  heading->addWidget(subtitle);
  column->addLayout(heading);

  preview_ = new QLabel(this);
  // The preview would grow with the text past the sheet's fixed 784 points and be cut off
  // at the right; it keeps to the sheet's inner width instead.
  const double width = std::min(zoomed(720), 784.0 - 2 * 32);
  const double height = aspect_.width() > 0 ? width * aspect_.height() / aspect_.width() : width;
  preview_->setFixedSize(static_cast<int>(width), static_cast<int>(height));
  preview_->setAlignment(Qt::AlignCenter);
  preview_->setScaledContents(true);
  fillGround(preview_, PaletteColor::well);
  preview_->installEventFilter(this);
  column->addWidget(preview_);
  if (options) column->addWidget(options);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  copy_ = new AppButton(card_sheet::copyTitle(false), ButtonKind::edged, ControlSize::regular, this);
  save_ = new AppButton(qtext(L10n("Save…")), ButtonKind::edged, ControlSize::regular, this);
  share_ = new AppButton(qtext(L10n("Share…")), ButtonKind::edged, ControlSize::regular, this);
  share_->setToolTip(plainToolTip(L10n("Send the card with your mail program")));
  done_ = new AppButton(qtext(L10n("Done")), ButtonKind::ink, ControlSize::regular, this);
  copy_->setShortcut(QKeySequence::Copy);
  save_->setShortcut(QKeySequence::Save);
  buttons->addWidget(copy_);
  buttons->addWidget(save_);
  buttons->addWidget(share_);
  buttons->addStretch(1);
  buttons->addWidget(done_);
  column->addLayout(buttons);
  setFixedWidth(784);

  connect(copy_, &QAbstractButton::clicked, this, &CardSheet::copy);
  connect(save_, &QAbstractButton::clicked, this, &CardSheet::save);
  connect(share_, &QAbstractButton::clicked, this, &CardSheet::share);
  connect(done_, &QAbstractButton::clicked, this, &QDialog::accept);
  // Done is the default action; Escape closes the sheet even while nothing is drawn.
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter})
    connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this, [this] {
      if (done_->isEnabled()) accept();
    });
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    // A render borrows the palette's appearance only when it differs from the sheet's, so
    // the sheet's own renders never bring it back here.
    if (drawnIn_ != card_sheet::currentScheme()) redraw();
  });
  redraw();
}

void CardSheet::setKey(std::string key) {
  if (key == key_) return;
  key_ = std::move(key);
  redraw();
}

void CardSheet::redraw() {
  const AppearanceName scheme = card_sheet::currentScheme();
  drawnIn_ = scheme;
  rendered_ = draw_ ? draw_(scheme) : std::nullopt;
  ++draws_;
  copied_ = false;
  if (rendered_) {
    preview_->setPixmap(QPixmap::fromImage(rendered_->image));
  } else {
    preview_->setPixmap({});
    preview_->setText(QStringLiteral("…"));
  }
  updateButtons();
}

void CardSheet::updateButtons() {
  const bool drawn = rendered_.has_value();
  copy_->setText(card_sheet::copyTitle(copied_));
  copy_->setEnabled(drawn);
  save_->setEnabled(drawn);
  // The desktop's way to send a file is its mail program; without one there is no Share.
  const bool mail = drawn && !mailProgram().isEmpty();
  share_->setVisible(mail);
  share_->setEnabled(mail);
  done_->setEnabled(drawn);
}

void CardSheet::copy() {
  if (!rendered_) return;
  auto* data = new QMimeData;
  data->setData(QStringLiteral("image/png"), rendered_->png);
  QGuiApplication::clipboard()->setMimeData(data);
  copied_ = true;
  updateButtons();
}

std::optional<std::string> CardSheet::saveTo(const std::filesystem::path& file) const {
  if (!rendered_) return std::nullopt;
  QSaveFile out(QString::fromStdString(file.string()));
  if (!out.open(QIODevice::WriteOnly) || out.write(rendered_->png) != rendered_->png.size() || !out.commit())
    return out.errorString().toStdString();
  return std::nullopt;
}

void CardSheet::save() {
  if (!rendered_) return;
  QWidget* host = WindowSheet::host();
  QWidget* over = host ? host : this;
  const QString proposed = proposedSave(texts_.fileName);
  const QString chosen = chooser_ ? chooser_(over, proposed)
                                  : QFileDialog::getSaveFileName(over, qtext(L10n("Save…")), proposed,
                                                                 QStringLiteral("PNG (*.png)"));
  if (chosen.isEmpty()) return;
  if (auto error = saveTo(chosen.toStdString())) tell(*error);
}

QString CardSheet::proposedSave(const std::string& fileName) {
  // A picture goes with the trader's pictures, not into whatever folder the program started in.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
  return QDir(folder).filePath(qtext(fileName));
}

QString CardSheet::mailProgram() { return QStandardPaths::findExecutable(QStringLiteral("xdg-email")); }

bool CardSheet::share() {
  if (!rendered_) return false;
  const QString program = mailProgram();
  if (program.isEmpty()) return false;
  try {
    const auto file = dragFile();
    // Arguments, not a shell line: the title and the path stay words of their own.
    const bool started = QProcess::startDetached(
        program, {QStringLiteral("--subject"), qtext(texts_.shareTitle.empty() ? texts_.title : texts_.shareTitle),
                  QStringLiteral("--attach"), QString::fromStdString(file.string())});
    if (!started) tell(L10n("Vornacle could not open your mail program."));
    return started;
  } catch (const std::exception& error) {
    tell(error.what());
    return false;
  }
}

void CardSheet::tell(const std::string& error) {
  // Over the sheet, window-modal: the sheet and its card stay as they were.
  auto* alert = new QMessageBox(QMessageBox::Warning, qtext(texts_.title), qtext(error), QMessageBox::Ok, this);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setTextFormat(Qt::PlainText);
  AlertLook::dress(alert);
  alert->open();
}

QMimeData* CardSheet::dragData() const {
  const auto file = dragFile();
  auto* data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
  data->setData(QStringLiteral("image/png"), rendered_->png);
  return data;
}

std::filesystem::path CardSheet::dragFile() const {
  if (!rendered_) throw std::runtime_error(L10n("The card is not drawn yet."));
  const auto folder = dragRoot() / QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw std::runtime_error(error.message());
  const auto file = folder / texts_.fileName;
  if (auto failure = saveTo(file)) throw std::runtime_error(*failure);
  // The receiver copies the file; it is not meant to be changed in place.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read, error);
  return file;
}

bool CardSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == preview_ && rendered_) {
    if (event->type() == QEvent::MouseButtonPress) {
      pressAt_ = static_cast<QMouseEvent*>(event)->position().toPoint();
    } else if (event->type() == QEvent::MouseMove) {
      auto* move = static_cast<QMouseEvent*>(event);
      if ((move->buttons() & Qt::LeftButton) &&
          (move->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
        try {
          QMimeData* data = dragData();
          auto* drag = new QDrag(preview_);
          drag->setMimeData(data);
          QImage small = rendered_->image.scaledToWidth(440, Qt::SmoothTransformation);
          small.setDevicePixelRatio(2);
          drag->setPixmap(QPixmap::fromImage(small));
          drag->exec(Qt::CopyAction);
        } catch (const std::exception& error) {
          tell(error.what());
        }
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace qx::app
