// export_limits.h - the fixed limits of an exported message: its recipient
// and newsgroup lists and its attachment list.

#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// Recipient and newsgroup lists of an exported message, attachment list.
inline constexpr size_t kMaxExportTo = 1024;
inline constexpr size_t kMaxExportXPost = 1024;
inline constexpr size_t kMaxAttachments = 2048;

}  // namespace qv
