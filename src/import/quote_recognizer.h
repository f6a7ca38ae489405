// quote_recognizer.h - QuoteRecognizer: finds, in the body of a news or
// list message, whose text the message quotes ('Ann Other wrote:' followed
// by quoted lines), so the Fidonet copy can be addressed to that person.
// Uses the QuoteChar and QuoteMask tables of the gateway configuration.
// Prints nothing.

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frame/gateway_config.h"
#include "import/header_parsers.h"

namespace qv {

class QuoteRecognizer {
  public:
    // Starts a message.  `group` is the message's newsgroup, `crossPosted` its
    // cross-posted groups (both removed from the front of a quote name).
    void Reset(std::string_view group, const std::vector<std::string> *crossPosted);
    // Examines one non-empty body line.
    void BodyLine(std::string_view line, const GatewayConfig &config);
    // Ends the message: a candidate without a quoted line is discarded.
    void Finish();

    const std::string &Name() const { return name_; }
    const std::string &Address() const { return address_; }

    // True when `line` is a quote line by the first fitting QuoteChar entry.
    static bool IsQuoteLine(std::string_view line, const GatewayConfig &config);

  private:
    void Discard();
    bool TryMask(std::string_view line, std::string_view mask);
    void CleanName();

    std::string_view group_;
    const std::vector<std::string> *crossPosted_ = nullptr;
    std::string name_, address_;
    std::string intro_;
    AddressEntry entry_;
    size_t pending_ = 0;
    bool accepted_ = false;
};

}  // namespace qv
