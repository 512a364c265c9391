#pragma once

#include <QString>

class QFileDialog;

namespace qx::app {

/// Where the program's file dialogs open: the folder the trader last chose a file or a folder
/// in during this run, else the home folder; never the folder the program happened to start in.
namespace DialogFolder {

QString start();
/// Notes where a dialog was accepted: the folder itself when `chosen` is one, else the folder
/// holding the file.
void chose(const QString& chosen);
/// Opens `dialog` at `start()` and notes the folder of what it is accepted with.
void follow(QFileDialog& dialog);

}  // namespace DialogFolder

}  // namespace qx::app
