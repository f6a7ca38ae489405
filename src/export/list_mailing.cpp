// list_mailing.cpp - the default list hooks: no list is known.

#include "export/list_mailing.h"

namespace qv {

int ExportListHooks::ListForArea(std::string_view) { return -1; }

ListMailingInfo ExportListHooks::Info(int) { return {}; }

bool ExportListHooks::WriteMembers(int, std::FILE *out) {
    return std::fputs("Bcc: \n", out) >= 0;
}

}  // namespace qv
