// list_records.h - the gateway's own mailing lists as the run holds them:
// MailList (the settings of one list configuration file and the in-memory
// index of its members), UserIndexNode (one active member record of the
// file), ListUser (a member record read back from the file) and MailLists
// (every list of the run, in the order of the ListConfig lines).
//
// The records are filled by the list loader while the configuration is
// read; the operations on them (lookup, member records, commands,
// distribution, packing) belong to the mailing-list subsystem.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// Chains of the member index: 0 for addresses that do not begin with an
// ASCII letter, 1 to 26 for a to z (either case).
inline constexpr size_t kListChains = 27;

// The reply templates of a list, in the order of its keywords.
enum class ListTemplate : uint8_t {
    SubscribeInfo = 0,
    Welcome,
    GoodBye,
    PasswordInfo,
    NewPassword,
    ReadOnly,
    BlackList,
};
inline constexpr size_t kListTemplateCount = 7;

// Member statuses.  0 and 1 are ordinary members; 2 receives list mail but
// may not post; 3 is barred and receives nothing.
inline constexpr int32_t kListStatusReadOnly = 2;
inline constexpr int32_t kListStatusBarred = 3;

// One active member record of the list file.
struct UserIndexNode {
    uint32_t key = 0;    // Crc32 of the address exactly as stored
    int64_t offset = 0;  // byte position of the record's "+" line
};

// A member record in memory.
struct ListUser {
    std::string address;  // at most kMaxText
    std::string name;     // at most kMaxText, may be empty
    int32_t status = 0;
    std::string password;  // at most kMaxText, may be empty
};

// A record that the end of the list file cut short: its marker and how
// many of its four further lines are there.  Records appended later must
// not become its missing lines.
struct ListPartialRecord {
    int64_t offset = -1;  // -1: the file ends after a whole record
    char marker = 0;      // '+' or '*'
    int linesPresent = 0;
    UserIndexNode node;  // key and offset of a "+" record with its address line
    size_t chain = 0;
};

// What a list file was when it was read: another run may change it before
// this run holds the SOUP folder.
struct ListFileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t modifiedNs = 0;
    bool operator==(const ListFileStamp &) const = default;
};

struct MailList {
    std::string source;  // the list configuration file as configured (resolved)
    ListFileStamp stamp;  // of `source` when it was read
    std::string file;     // the list file in use (the ".~LC" duplicate in test mode)
    std::string name;
    std::string address;
    std::optional<std::string> area;
    std::string password;  // empty: the list has no password
    uint8_t newStatus = 1;
    std::optional<std::string> keeperName;
    std::optional<std::string> keeperAddress;
    // Template file paths (resolved), indexed by ListTemplate; absent when
    // the keyword was not given.
    std::array<std::optional<std::string>, kListTemplateCount> templates;

    long userCount = 0;  // active records indexed
    // Each chain in file order of its records; a record moved by a
    // password change keeps its place in the chain.
    std::array<std::vector<UserIndexNode>, kListChains> index;

    // Shape of the file's end, for appending records.
    bool hasUserSection = false;  // a "ListUsers" line ends the settings
    bool endsAtCtrlZ = false;     // a Ctrl-Z ended the settings: nothing behind it is read
    ListPartialRecord partial;

    const std::optional<std::string> &Template(ListTemplate which) const {
        return templates[static_cast<size_t>(which)];
    }
};

// Every list of the run and the run's counter of list Message-IDs.
struct MailLists {
    std::vector<MailList> lists;
    uint32_t messageIdCounter = 0;  // raised before each generated Message-ID
};

}  // namespace qv
