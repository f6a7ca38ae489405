// list_members.cpp - member records read back by index node, lookup by
// address, the members in index order and their Bcc header.

#include "lists/list_members.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "common/limits.h"
#include "common/text.h"
#include "lists/list_limits.h"
#include "lists/mail_list.h"

namespace qv {

namespace {

// A text line of a record, cut at kMaxText (assigned in place: a walk
// through many records reuses the strings' storage).
void ReadField(const ListFileLine &line, std::string &field) {
    std::string_view text = line.Text().substr(0, kMaxText);
    field.assign(text.data(), text.size());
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
        file.lines_ = std::make_unique<ListFileLines>(file.fd_.get(), file.window_);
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
            ReadField(line, *field);
        else
            user.status = ReadListNumber(line.Text().substr(0, kMaxListRecordLine));
    }
    if (!ok) logprintf(file.log_, "! internal consistency error in file %s\n", path);
    return ok;
}

void ListUserFile::Reread() {
    openFailed_ = false;
    if (lines_) lines_->Forget();
}

bool FindListUser(ListUserFile &file, std::string_view address, ListUser &user,
                  ListUserPlace &place) {
    size_t chain = ListLetterIndex(address);
    uint32_t key = Crc32(address);
    file.Reread();
    const auto &nodes = file.List().index[chain];
    auto sameKey = [key](const UserIndexNode &node) { return node.key == key; };
    for (auto it = std::find_if(nodes.begin(), nodes.end(), sameKey); it != nodes.end();
         it = std::find_if(it + 1, nodes.end(), sameKey)) {
        if (!ReadListUser(file, *it, user)) continue;
        if (EqualsNoCase(user.address, address)) {
            place = {chain, static_cast<size_t>(it - nodes.begin())};
            return true;
        }
    }
    return false;
}

bool FindListUser(const MailList &list, GatewayLog &log, std::string_view address,
                  ListUser &user, ListUserPlace &place) {
    ListUserFile file(list, log);
    return FindListUser(file, address, user, place);
}

namespace {

// A member record to read: where it is and where it stands in index order.
struct MemberSlot {
    int64_t offset;
    uint32_t order;  // place in index order
    uint32_t chain;
};

// Puts `slots` in file order, those at the same offset in the order they
// came: a stable radix sort on the offsets, a byte per pass, as many
// passes as the largest offset needs.  Linear in the members.
void SortByOffset(std::vector<MemberSlot> &slots) {
    constexpr size_t kDigits = 256;
    int64_t largest = 0;
    for (const MemberSlot &slot : slots) largest = std::max(largest, slot.offset);
    std::vector<MemberSlot> sorted(slots.size());
    for (int shift = 0; shift < 64 && (largest >> shift) != 0; shift += 8) {
        std::array<size_t, kDigits + 1> start{};
        for (const MemberSlot &slot : slots) start[((slot.offset >> shift) & 0xFF) + 1]++;
        for (size_t digit = 1; digit <= kDigits; digit++) start[digit] += start[digit - 1];
        for (const MemberSlot &slot : slots) sorted[start[(slot.offset >> shift) & 0xFF]++] = slot;
        slots.swap(sorted);
    }
}

}  // namespace

void ForEachListMember(const MailList &list, GatewayLog &log,
                       const std::function<void(const ListUser &)> &visit) {
    // The records are read in file order, in one pass through the file,
    // and visited in index order: walking chain by chain would read the
    // whole file once for every chain.
    std::vector<MemberSlot> slots;
    size_t members = 0;
    for (const auto &chain : list.index) members += chain.size();
    slots.reserve(members);
    for (uint32_t chain = 0; chain < kListChains; chain++)
        for (const UserIndexNode &node : list.index[chain])
            slots.push_back({node.offset, static_cast<uint32_t>(slots.size()), chain});
    SortByOffset(slots);
    // What was read, packed per chain (a chain's records mostly lie in its
    // order through the file, so the visit reads each chain's texts in
    // order): each record's three texts behind their lengths (at most
    // kMaxText, so one byte each).
    constexpr uint32_t kUnread = UINT32_MAX;
    constexpr size_t kPackedRecordGuess = 48;  // bytes of a typical record's texts
    struct Held {
        uint32_t at = kUnread;
        int32_t status = 0;
    };
    std::vector<Held> held(slots.size());
    std::array<std::string, kListChains> packed;
    for (size_t chain = 0; chain < kListChains; chain++)
        packed[chain].reserve(list.index[chain].size() * kPackedRecordGuess);
    {
        ListUserFile file(list, log, kListScanBuffer);
        ListUser user;
        for (const MemberSlot &slot : slots) {
            if (!ReadListUser(file, {0, slot.offset}, user)) continue;
            std::string &texts = packed[slot.chain];
            held[slot.order] = {static_cast<uint32_t>(texts.size()), user.status};
            for (const std::string *text : {&user.address, &user.name, &user.password}) {
                texts += static_cast<char>(text->size());
                texts += *text;
            }
        }
    }
    ListUser user;
    size_t order = 0;
    for (size_t chain = 0; chain < kListChains; chain++) {
        const std::string &texts = packed[chain];
        for (size_t i = 0; i < list.index[chain].size(); i++) {
            const Held &h = held[order++];
            if (h.at == kUnread) continue;
            size_t at = h.at;
            for (std::string *text : {&user.address, &user.name, &user.password}) {
                size_t length = static_cast<unsigned char>(texts[at]);
                text->assign(texts, at + 1, length);
                at += 1 + length;
            }
            user.status = h.status;
            visit(user);
        }
    }
}

std::string ListBccHeader(const MailList &list, GatewayLog &log, size_t &addresses) {
    addresses = 0;
    std::string text = "Bcc: ";
    ForEachListMember(list, log, [&](const ListUser &user) {
        if (user.status == kListStatusBarred) return;
        if (addresses > 0) text += addresses % 2 == 1 ? ", " : ",\n   ";
        text += '<';
        text += user.address;
        text += '>';
        addresses++;
    });
    text += '\n';
    return text;
}

bool WriteListBcc(std::FILE *out, const MailList &list, GatewayLog &log, size_t &addresses) {
    std::string text = ListBccHeader(list, log, addresses);
    return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

}  // namespace qv
