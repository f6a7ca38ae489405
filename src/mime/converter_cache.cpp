// converter_cache.cpp - open conversions by source charset.

#include "mime/converter_cache.h"

#include "common/text.h"
#include "mime/charset_names.h"

namespace qv {

void ConverterCache::SetTarget(std::string_view iconvName) {
    target_.assign(iconvName);
    targetShape_ = target_.empty() ? CharsetShape{} : ProbeCharset(target_);
    for (Entry &e : entries_) {
        e.converter.Close();
        e.source.clear();
    }
    used_ = 0;
    next_ = 0;
}

ConverterCache::Entry *ConverterCache::Find(std::string_view iconvName) {
    if (iconvName.empty() || !targetShape_.known) return nullptr;
    for (size_t i = 0; i < used_; i++) {
        Entry &e = entries_[i];
        if (EqualsNoCase(e.source, iconvName)) return e.shape.known ? &e : nullptr;
    }
    Entry &e = entries_[next_];
    next_ = (next_ + 1) % entries_.size();
    if (used_ < entries_.size()) used_++;
    e.source.assign(iconvName);
    e.shape = ProbeCharset(iconvName);
    e.sameAsTarget = SameCharsetName(iconvName, target_);
    if (e.shape.known && !e.converter.Open(iconvName, target_)) e.shape.known = false;
    return e.shape.known ? &e : nullptr;
}

}  // namespace qv
