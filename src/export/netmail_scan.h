// netmail_scan.h - ScanNetmailDirectory: the stored netmail messages
// (*.MSG, one per file) of NetmailDir addressed to the gateway or to a
// Route, read with their leading address kludges, converted, and marked as
// sent (or removed, kill-when-sent) once their messages are announced.
// Packets named in a file-attach netmail's subject are exported too.
//
// With QuickScan the file "quorvale.dat" in NetmailDir keeps the time at
// which the last complete scan started; files older than that are not
// opened.  It is written only after a scan that left nothing behind, and
// never in test mode, so no message is passed over for good.
// Prints "Exporting netmail message from ... to ..." per message and "! "
// lines for files that cannot be used.

#pragma once

#include <cstdint>
#include <string>

#include "export/export_context.h"

namespace qv {

inline constexpr const char *kQuickScanFile = "quorvale.dat";

// The scan limit of the quick-scan file at `path`: its second four bytes
// when its first four are 0, else 0 (also when it cannot be read).
uint32_t ReadQuickScanTime(const std::string &path);
// Writes marker 0 and `time` (replacing the file atomically); false on error.
bool WriteQuickScanTime(const std::string &path, uint32_t time);

void ScanNetmailDirectory(ExportContext &ctx);

}  // namespace qv
