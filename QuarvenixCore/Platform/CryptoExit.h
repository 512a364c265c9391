#pragma once

namespace qx {

/// Has the crypto library keep its state until the process has gone, rather than clear it
/// from an exit handler. Called first thing in a program's main, before anything uses it.
///
/// A thread ends in two steps: its work returns (which is all a Qt thread's wait, or a
/// detached thread's last word, can tell), then the C library frees each thread's own
/// values, the crypto library's random generators among them. A worker that had drawn random
/// bytes and was between the two as the program left main lost its generators to the exit
/// handler, which deletes the key they hang on: they were never freed, and the leak check of
/// a sanitized build, run as the process ends, reported them as lost. Kept to the end, the
/// state is freed by the thread or still held by it when the check runs.
void keepCryptoThroughExit();

}  // namespace qx
