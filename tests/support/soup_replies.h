// soup_replies.h - reading back the SOUP reply messages the gateway wrote:
// the length-prefixed messages of a message file or of all MAILnnnn.MSG
// files of a folder, and the header lines and body of one message.

#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace qvtest {

// The length-prefixed messages of one SOUP message file.
inline std::vector<std::string> SoupFileMessages(const std::string &path) {
    std::string bytes = ReadFile(path);
    std::vector<std::string> messages;
    for (size_t at = 0; at + 4 <= bytes.size();) {
        auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])); };
        uint32_t length = b(at) << 24 | b(at + 1) << 16 | b(at + 2) << 8 | b(at + 3);
        messages.push_back(bytes.substr(at + 4, length));
        at += 4 + length;
    }
    return messages;
}

// The messages of the SOUP mail reply files (MAILnnnn.MSG) of a folder, in
// file name order.
inline std::vector<std::string> SoupReplyMessages(const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(folder)) {
        std::string name = e.path().filename().string();
        if (name.size() == 12 && name.compare(0, 4, "MAIL") == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> messages;
    for (const auto &name : names)
        for (std::string &m : SoupFileMessages(folder + name)) messages.push_back(std::move(m));
    return messages;
}

// The body of a message (after the first empty line).
inline std::string BodyOf(const std::string &message) {
    size_t end = message.find("\n\n");
    return end == std::string::npos ? "" : message.substr(end + 2);
}

// The value of the first header line `name` ("To:"), without the name and
// the blank; empty when there is none.
inline std::string HeaderOf(const std::string &message, const std::string &name) {
    std::string head = "\n" + message.substr(0, message.find("\n\n") + 1);
    size_t at = head.find("\n" + name + " ");
    if (at == std::string::npos) return "";
    size_t start = at + name.size() + 2;
    return head.substr(start, head.find('\n', start) - start);
}

}  // namespace qvtest
