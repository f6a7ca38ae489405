// area_charsets.cpp - Fidonet charsets by area.

#include "frame/area_charsets.h"

#include "common/text.h"

namespace qv {

AreaCharsets::AreaCharsets(const GatewayConfig &config) {
    FidoCharset charset;
    if (!config.FidoCharSet.empty() &&
        LookUpFidoCharset(config.FidoCharSet, charset) == FidoCharsetCheck::Ok)
        node_ = charset;
    // The first entry of an area counts, as everywhere in the tables.
    for (const AreaCharSetEntry &entry : config.AreaCharSet)
        if (areas_.find(entry.area) == areas_.end() &&
            LookUpFidoCharset(entry.charset, charset) == FidoCharsetCheck::Ok)
            areas_.emplace(entry.area, charset);
    enabled_ = node_.has_value() || !areas_.empty();
}

const FidoCharset *AreaCharsets::ForArea(std::string_view area) const {
    if (!areas_.empty()) {
        auto it = areas_.find(ToUpperAscii(area));
        if (it != areas_.end()) return &it->second;
    }
    return Node();
}

}  // namespace qv
