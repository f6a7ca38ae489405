// gateway_list_hooks.cpp - the import's list seam over the run's lists.

#include "lists/gateway_list_hooks.h"

#include "lists/list_command.h"
#include "lists/list_distribution.h"
#include "lists/mail_list.h"

namespace qv {

int GatewayListHooks::ListForAddress(std::string_view recipientAddress) {
    // The index found here is what the other calls take back as `index`.
    return FindListByAddress(run_.lists, recipientAddress);
}

std::string GatewayListHooks::ListArea(int index) {
    // A negative index becomes a huge size_t, so at() throws instead of reading outside the lists.
    // A list without an area gives an empty string.
    const auto &area = run_.lists.lists.at(static_cast<size_t>(index)).area;
    return area ? *area : std::string();
}

void GatewayListHooks::Command(int index, ListCommand command, const ImportMessage &msg,
                               ImportCounters &counters) {
    // The list is passed on from the run's own table, without a copy made here.
    HandleListCommand(session_, run_.lists.lists.at(static_cast<size_t>(index)), command, msg,
                      counters);
}

bool GatewayListHooks::Distribute(int index, int fd, int64_t bodyStart, int64_t end,
                                  ImportMessage &msg, ImportCounters &counters) {
    // `bodyStart` and `end` are offsets belonging to `fd`, handed on unchanged.
    return DistributeListMessage(session_, run_.lists.lists.at(static_cast<size_t>(index)), fd,
                                 bodyStart, end, msg, counters);
}

bool GatewayListHooks::FinishFile(ImportCounters &counters) {
    // The session is the same one that Command and Distribute work with.
    return session_.FinishFile(counters);
}

}  // namespace qv
