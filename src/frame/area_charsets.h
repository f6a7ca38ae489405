// area_charsets.h - AreaCharsets: the Fidonet charset of each area as the
// settings give it (the area's AreaCharSet entry, else FidoCharSet), looked
// up once per run.  A node that sets neither keyword has none: its text is
// never transcoded.  Prints nothing (the configuration reader has already
// warned about names it refused).

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "frame/gateway_config.h"
#include "ftn/fido_charset.h"

namespace qv {

class AreaCharsets {
  public:
    explicit AreaCharsets(const GatewayConfig &config);

    // FidoCharSet or some AreaCharSet entry is set.
    bool Enabled() const { return enabled_; }
    // The charset of `area` (compared without regard to case), or null when
    // neither its AreaCharSet entry nor FidoCharSet gives one.
    const FidoCharset *ForArea(std::string_view area) const;
    // FidoCharSet, or null when it is not set.
    const FidoCharset *Node() const { return node_ ? &*node_ : nullptr; }

  private:
    bool enabled_ = false;
    std::optional<FidoCharset> node_;
    std::unordered_map<std::string, FidoCharset> areas_;  // by upper-case area
};

}  // namespace qv
