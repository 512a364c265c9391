#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace qx::CrashGuard {

/// "Quarvenix/crashes" under the data folder; none when no data folder is known.
std::optional<std::filesystem::path> defaultFolder();

/// Keeps every secret the program holds out of crash files, and still tells of a crash.
/// Called first thing in each program's main, before a key is read or a thread started.
///
/// A key passes through many buffers on its way: the keyring's reply, the toolkit's strings,
/// the settings' copy, the URL or header of every request and the HTTP library's own copies
/// of them, and freed heap blocks not yet reused. Pages marked to be left out of a dump
/// (MADV_DONTDUMP) would keep out the few buffers the program allocates itself and leave every
/// other copy in. So the process makes no dump at all: it is marked not dumpable
/// (PR_SET_DUMPABLE 0, as the SSH and GnuPG agents are), which the kernel honours for a core
/// file and for a core handler the system pipes dumps to alike, and which also keeps other
/// programs of the same user from attaching to it or reading its memory. The mark lasts until
/// the process runs another program, so the programs it starts are as they would be.
///
/// Without a dump the desktop's crash reporter hears of no crash: it learns of crashes from
/// the dumps. So a handler of the fatal signals (segmentation fault, bus error, illegal
/// instruction, arithmetic fault, abort, trap) tells of it with calls that are safe in a
/// signal handler: a line on standard error, a line in the system log ("crash" area), and a
/// crash report in `folder` (the program, its version, the signal, the time and the return
/// addresses of the crashing thread's stack, each with its module: no memory contents), which
/// the problem report lists. Then the signal takes its course through the handler that was
/// there before (the sanitizers' report, or the default action), so the program still ends
/// by it. A handler installed before this one keeps running after it.
///
/// `program` names the crash report ("<program>-<UTC time>-<pid>.crash"); `version` is
/// written in it. A `folder` that cannot be made or written leaves only the two lines.
void install(std::string_view program, std::string_view version,
             std::optional<std::filesystem::path> folder = defaultFolder());

/// Whether `name` is the name of a crash report `install` writes.
bool isReportName(std::string_view name);

}  // namespace qx::CrashGuard
