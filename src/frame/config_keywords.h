// config_keywords.h - the gateway's configuration keywords: one table of
// names and handlers for the single-value keywords and one for the table
// keywords (with Include and ListConfig).  Handlers store into
// line.config and report problems through line.Warn.

#pragma once

#include <string_view>

#include "frame/config_reader.h"

namespace qv {

struct ConfigKeyword {
    const char *name;
    void (*handler)(ConfigLine &line, std::string_view text);
};

// The keyword of that name, compared whole and without regard to case;
// nullptr when there is none.
const ConfigKeyword *FindConfigKeyword(std::string_view name);

// The two tables, each ending with an entry whose name is nullptr.
extern const ConfigKeyword kSettingKeywords[];
extern const ConfigKeyword kTableKeywords[];

// Include: reads the named file at this point (config_reader.cpp).
void IncludeKeyword(ConfigLine &line, std::string_view text);

}  // namespace qv
