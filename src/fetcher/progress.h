// progress.h - the progress line of a fetch ("\r42% [12000 cps, 11000 avg]"),
// screen only, redrawn only when a shown value changed.  Rates are bytes
// per second: the current rate is sampled every kRateSampleBytes received
// bytes, the average once more than kRateAverageAfter bytes arrived.

#pragma once

#include <cstdint>

namespace qv {

class Progress {
  public:
    // Starts the average over a whole fetch (a POP3 mailbox, one group).
    void StartAverage();
    // Starts one message or article: percent shown anew, current rate reset.
    void StartItem();
    // Counts bytes as received (line ends and stuffing dots included).
    void Count(uint32_t bytes);
    // Redraws "\r<percent>%" (and the rates once there is a current rate)
    // when a shown value changed.
    void Show(int percent);
    // Blanks the progress line.
    void Clear();
    uint32_t AverageRate() const { return totalcps_; }
    int Percent() const { return percent_; }

  private:
    int percent_ = 0, shownPercent_ = -1;
    uint32_t cps_ = 0, shownCps_ = 0;
    uint32_t sampleStart_ = 0, sampleCount_ = 0;
    uint32_t totalcps_ = 0, shownTotalcps_ = 0;
    uint32_t totalStart_ = 0;
    uint64_t totalCount_ = 0;
};

}  // namespace qv
