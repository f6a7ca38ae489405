// list_members.cpp - member records read back by index node, lookup by
// address, the members in index order and their Bcc header.

#include "lists/list_members.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/crc32.h"
#include "common/limits.h"
#include "common/text.h"
#include "lists/list_limits.h"
#include "lists/mail_list.h"

namespace qv {

namespace {

// The status line of a record: a signed decimal number (leading blanks and
// a sign allowed, digits up to the first other character), 0 when there is
// none; values beyond 32 bits stop at the largest one.
int32_t ReadStatus(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsAsciiSpace(text[i])) i++;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && IsAsciiDigit(text[i]); i++)
        value = std::min<int64_t>(INT32_MAX, value * 10 + (text[i] - '0'));
    return static_cast<int32_t>(negative ? -value : value);
}

std::string RecordField(const ListFileLine &line) {
    return CopyCut(line.Text().substr(0, kMaxListRecordLine), kMaxText);
}

}  // namespace

bool ReadListUser(ListUserFile &file, const UserIndexNode &node, ListUser &user) {
    const char *path = file.list_.file.c_str();
    if (!file.lines_) {
        if (file.openFailed_) return false;
        file.fd_.reset(::open(path, O_RDONLY | O_CLOEXEC));
        if (!file.fd_) {
            file.openFailed_ = true;
            logprintf(file.log_, "! error obtaining user data from file %s\n", path);
            return false;
        }
        file.lines_ = std::make_unique<ListFileLines>(file.fd_.get(), kListLookupWindow);
    }
    ListFileLines &lines = *file.lines_;
    lines.Seek(node.offset);
    ListFileLine line;
    bool ok = lines.Next(line) && line.Text() == "+";
    std::string *fields[] = {&user.address, &user.name, nullptr, &user.password};
    for (std::string *field : fields) {
        if (!ok) break;
        ok = lines.Next(line);
        if (!ok) break;
        if (field != nullptr)
            *field = RecordField(line);
        else
            user.status = ReadStatus(line.Text().substr(0, kMaxListRecordLine));
    }
    if (!ok) logprintf(file.log_, "! internal consistency error in file %s\n", path);
    return ok;
}

bool FindListUser(const MailList &list, GatewayLog &log, std::string_view address,
                  ListUser &user, ListUserPlace &place) {
    size_t chain = ListLetterIndex(address);
    uint32_t key = Crc32(address);
    ListUserFile file(list, log);
    const auto &nodes = list.index[chain];
    for (size_t i = 0; i < nodes.size(); i++) {
        if (nodes[i].key != key) continue;
        if (!ReadListUser(file, nodes[i], user)) continue;
        if (EqualsNoCase(user.address, address)) {
            place = {chain, i};
            return true;
        }
    }
    return false;
}

void ForEachListMember(const MailList &list, GatewayLog &log,
                       const std::function<void(const ListUser &)> &visit) {
    ListUserFile file(list, log);
    ListUser user;
    for (const auto &chain : list.index)
        for (const UserIndexNode &node : chain)
            if (ReadListUser(file, node, user)) visit(user);
}

bool WriteListBcc(std::FILE *out, const MailList &list, GatewayLog &log, size_t &addresses) {
    addresses = 0;
    bool ok = std::fputs("Bcc: ", out) >= 0;
    ForEachListMember(list, log, [&](const ListUser &user) {
        if (user.status == kListStatusBarred) return;
        if (addresses > 0) ok = ok && std::fputs(addresses % 2 == 1 ? ", " : ",\n   ", out) >= 0;
        ok = ok && std::fputc('<', out) != EOF &&
             std::fwrite(user.address.data(), 1, user.address.size(), out) ==
                 user.address.size() &&
             std::fputc('>', out) != EOF;
        addresses++;
    });
    return ok && std::fputs("\n", out) >= 0;
}

}  // namespace qv
