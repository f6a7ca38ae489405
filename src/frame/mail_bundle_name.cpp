// mail_bundle_name.cpp - packet and bundle name test.

#include "frame/mail_bundle_name.h"

#include "common/text.h"

namespace qv {

// Works backwards from the end of the name, so a directory path in front of "0012ABCD.MO3" does
// not change the result.
bool IsMailBundleName(std::string_view name) {
    if (name.size() <= 4 || name[name.size() - 4] != '.') return false;
    std::string_view ext = name.substr(name.size() - 4);  // ".XYZ"
    if (StartsWithNoCase(ext, ".PK")) return true;
    if (!IsAsciiHexDigit(ext[3])) return false;
    static const char *const kWeekDays[] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
    bool weekDay = false;
    for (const char *day : kWeekDays) weekDay = weekDay || EqualsNoCase(ext.substr(1, 2), day);
    if (!weekDay) return false;
    // "*.MO0" passes here; its five characters would fail the length test below.
    if (name.find('*') != std::string_view::npos) return true;
    // Without this, size() - 12 would wrap around and substr would throw.
    if (name.size() < 12) return false;
    std::string_view stem = name.substr(name.size() - 12, 8);
    for (char c : stem)
        if (!IsAsciiHexDigit(c)) return false;
    return true;
}

}  // namespace qv
