// progress.cpp - the screen-only progress line of the fetches.

#include "fetcher/progress.h"

#include <cstdio>

#include "fetcher/fetcher_limits.h"
#include "fetcher/kerlo_log.h"
#include "fetcher/mtime.h"

namespace qv {

// The fresh object wipes the byte total, both rates and the shown values, so the start time has to
// be taken after it.
void Progress::StartAverage() {
    *this = Progress{};
    totalStart_ = mtime();
}

// The average and its byte total carry on across items. A shown percent of -1 matches no percent
// from 0 up, so the next Show draws.
void Progress::StartItem() {
    shownPercent_ = -1;
    sampleStart_ = mtime();
    sampleCount_ = 0;
    cps_ = shownCps_ = 0;
}

void Progress::Count(uint32_t bytes) {
    sampleCount_ += bytes;
    totalCount_ += bytes;
    uint32_t now = mtime();
    // 64-bit products: a fetch of more than 4 MB would overflow 32 bits.
    if (totalCount_ > kRateAverageAfter && now != totalStart_)
        totalcps_ = static_cast<uint32_t>(totalCount_ * 1000 / (now - totalStart_));
    if (sampleCount_ > kRateSampleBytes) {
        // A sample within one clock tick would divide by zero, so the old rate stands. Otherwise
        // 6000 bytes in 500 ms give 6000 * 1000 / 500 = 12000 cps.
        if (now != sampleStart_)
            cps_ = static_cast<uint32_t>(uint64_t{sampleCount_} * 1000 / (now - sampleStart_));
        sampleStart_ = now;
        sampleCount_ = 0;
    }
}

void Progress::Show(int percent) {
    percent_ = percent;
    if (percent_ == shownPercent_ && cps_ == shownCps_ && totalcps_ == shownTotalcps_) return;
    char text[96];
    int n = std::snprintf(text, sizeof text, "\r%d%%", percent_);
    if (cps_ != 0 && n > 0)
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n),
                      " [%u cps, %u avg]      \b\b\b\b\b\b", cps_, totalcps_);
    std::fputs(text, stdout);
    // The line ends without a newline, so buffered output could hold it back.
    flushconsole();
    shownPercent_ = percent_;
    shownCps_ = cps_;
    shownTotalcps_ = totalcps_;
}

void Progress::Clear() {
    std::fputs("\r                          \r", stdout);
    flushconsole();
}

}  // namespace qv
