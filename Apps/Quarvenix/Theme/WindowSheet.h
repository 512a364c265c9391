#pragma once

class QWidget;

namespace qx::app {

/// The window that the application's file dialogs and confirmations open as sheets on.
namespace WindowSheet {

/// The active window, or, only when no window is active, the main window; none when the
/// window so found floats above the others (a panel, a tool window) or is hidden. Dialogs
/// with no host run as windows of their own.
QWidget* host();
/// Names the main window (the main window names itself when it is made).
void setMainWindow(QWidget* window);

}  // namespace WindowSheet

}  // namespace qx::app
