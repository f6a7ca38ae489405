// ftn_limits.h - the fixed limits of the Fidonet formats: the text fields of
// a packed message and the origin line.  Longer texts are cut where they
// are stored.

#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// Names and subject of a packed Fidonet message (without their NUL).
inline constexpr size_t kMaxFidoName = 35;
inline constexpr size_t kMaxFidoSubject = 71;
// Date field of a packed or stored Fidonet message (without its NUL).
inline constexpr size_t kMaxFidoDate = 19;
// The origin line's address and text together: the line stays within 79.
inline constexpr size_t kMaxOriginText = 65;

}  // namespace qv
