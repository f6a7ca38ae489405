// list_mailing.cpp - the gateway's lists as the export sends to them.

#include "export/list_mailing.h"

#include "lists/list_members.h"
#include "lists/mail_list.h"

namespace qv {

int ExportListHooks::ListForArea(std::string_view area) {
    return FindListByArea(lists_, area);
}

ListMailingInfo ExportListHooks::Info(int index) {
    const MailList &list = lists_.lists[static_cast<size_t>(index)];
    return {list.name, list.address, list.keeperAddress.value_or("")};
}

bool ExportListHooks::WriteMembers(int index, std::FILE *out) {
    size_t addresses = 0;
    return WriteListBcc(out, lists_.lists[static_cast<size_t>(index)], log_, addresses);
}

}  // namespace qv
