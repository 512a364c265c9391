#include "Trades/ExportTrades.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>

#include <exception>

#include "Foundation/AtomicFile.h"
#include "Foundation/L10n.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Sample/Sample.h"
#include "Theme/AlertLook.h"
#include "Theme/DialogFolder.h"
#include "Theme/Theme.h"
#include "Theme/WindowSheet.h"
#include "Trades/TradeExport.h"

namespace qx::app::ExportTrades {

namespace {

QString filterOf(Format format) {
  return format == Format::csv ? QStringLiteral("CSV (*.csv)") : QStringLiteral("JSON (*.json)");
}

/// The format pop-up beside the save dialog's name field. It holds the dialog only weakly.
class FormatAccessory : public QWidget {
 public:
  explicit FormatAccessory(QFileDialog* panel) : QWidget(panel), panel_(panel) {
    setObjectName(QStringLiteral("exportFormat"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);
    // The label before the choice of the exported file's format
    auto* label = new QLabel(qtext(L10n("Format:")), this);
    label->setTextFormat(Qt::PlainText);
    popup_ = new QComboBox(this);
    popup_->addItems({QStringLiteral("CSV"), QStringLiteral("JSON")});
    // The accessible name of the choice of the exported file's format
    popup_->setAccessibleName(qtext(L10n("Format")));
    label->setBuddy(popup_);
    row->addWidget(label);
    row->addWidget(popup_);
    row->addStretch(1);
    connect(popup_, &QComboBox::currentIndexChanged, this, [this](int index) { changed(index); });
  }

  Format format() const { return format_; }

 private:
  void changed(int index) {
    if (index != 0 && index != 1) return;
    if (!panel_) return;
    format_ = index == 0 ? Format::csv : Format::json;
    panel_->setNameFilter(filterOf(format_));
    // The name field of the widget dialog; the platform's own dialogs are not used here.
    if (auto* name = panel_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      name->setText(QString::fromStdString(renamed(name->text().toStdString(), format_)));
    }
  }

  QPointer<QFileDialog> panel_;
  QComboBox* popup_;
  Format format_ = Format::csv;
};

void showFailure(const std::string& message) {
  // The title of the alert that says the trades could not be exported
  auto* alert = new QMessageBox(QMessageBox::Warning, qtext(L10n("Export Trades")),
                                qtext(L10n("The trades could not be exported.")), QMessageBox::Ok,
                                WindowSheet::host());
  alert->setObjectName(QStringLiteral("exportAlert"));
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setTextFormat(Qt::PlainText);
  // The system's reason names the file: shown as written.
  alert->setInformativeText(qtext(message));
  if (auto* label = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
    label->setTextFormat(Qt::PlainText);
  AlertLook::dress(alert);
  alert->open();
}

}  // namespace

std::string_view rawValue(Format format) { return format == Format::csv ? "csv" : "json"; }

bool available(const Published& published) { return *published.review != nullptr && !published.showsSample(); }

std::string renamed(std::string_view name, Format to) {
  if (name.empty()) return {};
  std::string stem(name);
  if (const auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0) {
    std::string ext = stem.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ext == "csv" || ext == "json") stem.resize(dot);
  }
  if (stem.empty()) return {};
  return stem + "." + std::string(rawValue(to));
}

std::string contents(Format format, const std::vector<RoundTrip>& trips, const TripNotes& notes) {
  return format == Format::json ? TradeExport::json(trips, notes) : TradeExport::csv(trips, notes);
}

void write(const std::filesystem::path& file, Format format, const std::vector<RoundTrip>& trips,
           const TripNotes& notes) {
  AtomicFile::write(file, contents(format, trips, notes), 0644);
}

QFileDialog* run(const Published& published, NotesModel& notesModel) {
  if (!available(published)) return nullptr;
  const auto review = *published.review;
  if (!review) return nullptr;
  // The file holds the review and the notes as they are while the dialog opens.
  auto trips = review->trips;
  auto notes = *notesModel.notes;

  auto* panel = new QFileDialog(WindowSheet::host());
  panel->setObjectName(QStringLiteral("exportPanel"));
  panel->setAttribute(Qt::WA_DeleteOnClose);
  panel->setOption(QFileDialog::DontUseNativeDialog);
  panel->setAcceptMode(QFileDialog::AcceptSave);
  panel->setFileMode(QFileDialog::AnyFile);
  panel->setNameFilter(filterOf(Format::csv));
  // The title of the dialog that saves every trade to a file
  panel->setWindowTitle(qtext(L10n("Export Trades")));
  DialogFolder::follow(*panel);
  // Named by the day on the model's clock, the one every date the review shows is counted on.
  panel->selectFile(QString::fromStdString(TradeExport::fileName(published.now(), published.calendar(), "csv")));
  auto* accessory = new FormatAccessory(panel);
  if (auto* grid = qobject_cast<QGridLayout*>(panel->layout())) {
    grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
  }
  QObject::connect(panel, &QFileDialog::fileSelected, panel,
                   [accessory, trips = std::move(trips), notes = std::move(notes)](const QString& chosen) {
                     if (chosen.isEmpty()) return;
                     try {
                       // The format chosen in the pop-up, whatever the name says.
                       write(chosen.toStdString(), accessory->format(), trips, notes);
                     } catch (const std::exception& error) {
                       showFailure(error.what());
                     }
                   });
  panel->open();
  return panel;
}

}  // namespace qx::app::ExportTrades
