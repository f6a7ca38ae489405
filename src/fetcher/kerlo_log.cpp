// kerlo_log.cpp - console and log file output of the fetcher, and the log
// header "--- Kerlo-Linux v1.00  Wed 16-Dec-2026 09:30:00".

#include "fetcher/kerlo_log.h"

#include <cstdarg>
#include <cstring>
#include <ctime>

#include "common/calendar.h"
#include "common/limits.h"
#include "fetcher/product_name.h"

namespace qv {

bool KerloLog::Open(const std::string &path) {
    Close();
    logf_ = std::fopen(path.c_str(), "a");
    if (logf_ == nullptr) return false;
    std::fseek(logf_, 0, SEEK_END);
    if (std::ftell(logf_) > 0) std::fputs("\n", logf_);
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::fprintf(logf_, "--- %s  %s %02d-%-3s-%04d %02d:%02d:%02d\n", FetcherProductName().c_str(),
                 kDayNames[tm.tm_wday], tm.tm_mday, kMonthNames[tm.tm_mon], tm.tm_year + 1900,
                 tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::fflush(logf_);
    return true;
}

void KerloLog::Close() {
    if (logf_ != nullptr) std::fclose(logf_);
    logf_ = nullptr;
}

void KerloLog::Write(const char *text, size_t len) {
    if (logf_ == nullptr) return;
    std::fwrite(text, 1, len, logf_);
    std::fflush(logf_);
}

void logprintf(KerloLog &log, const char *format, ...) {
    char line[kMaxLogLine + 1];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;
    size_t len = std::strlen(line);
    std::fwrite(line, 1, len, stdout);
    std::fflush(stdout);
    log.Write(line, len);
}

}  // namespace qv
