#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Records/RoundTrip.h"
#include "Trades/TripNotes.h"

class QFileDialog;

namespace qx::app {

class Published;
class NotesModel;

/// The trade export command: every round trip of the current review, with the trader's tags
/// and notes, to a CSV or JSON file the trader names in a save dialog. The main menu's and
/// the command bar's "Export Trades…" ask `available` and call `run`. GUI thread only.
namespace ExportTrades {

enum class Format { csv, json };
/// "csv", "json".
std::string_view rawValue(Format format);

/// A review exists and the wallets are not the made-up sample trader's.
bool available(const Published& published);

/// The name field after the format changed to `to`: a ".csv" or ".json" ending (any case)
/// is replaced, any other name gets the new ending after it, an empty name stays empty.
std::string renamed(std::string_view name, Format to);

/// The file's bytes: the CSV text as UTF-8 without a byte-order mark, or the JSON text.
std::string contents(Format format, const std::vector<RoundTrip>& trips, const TripNotes& notes);

/// Writes the file whole or not at all (a temporary file moved into place). Throws
/// FileError; an existing file is then left as it was.
void write(const std::filesystem::path& file, Format format, const std::vector<RoundTrip>& trips,
           const TripNotes& notes);

/// Opens the save dialog over the review and notes as they are now (a sheet on
/// `WindowSheet::host()`, else a window of its own) and writes the chosen file when the
/// trader confirms; a failure is shown in an alert. Nothing when not `available`. Returns at
/// once with the dialog, which deletes itself when it closes; none when nothing opened.
QFileDialog* run(const Published& published, NotesModel& notesModel);

}  // namespace ExportTrades

}  // namespace qx::app
