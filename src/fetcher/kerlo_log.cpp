// kerlo_log.cpp - console and log file output of the fetcher, and the log
// header "--- Kerlo-Linux v1.00  Wed 16-Dec-2026 09:30:00".

#include "fetcher/kerlo_log.h"

#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <ctime>
#include <string>

#include "common/calendar.h"
#include "common/limits.h"
#include "fetcher/product_name.h"

namespace qv {

// An earlier log is closed first, so a failed open leaves no log at all and Write then does
// nothing.
bool KerloLog::Open(const std::string &path) {
    Close();
    logf_.reset(std::fopen(path.c_str(), "a"));
    if (!logf_) return false;
    FILE *f = logf_.get();
    // Where an append stream stands before its first write is not fixed by the C standard; seeking
    // to the end makes ftell report the existing size.
    std::fseek(f, 0, SEEK_END);
    if (std::ftell(f) > 0) std::fputs("\n", f);
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::fprintf(f, "--- %s  %s %02d-%-3s-%04d %02d:%02d:%02d\n", FetcherProductName().c_str(),
                 kDayNames[tm.tm_wday], tm.tm_mday, kMonthNames[tm.tm_mon], tm.tm_year + 1900,
                 tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::fflush(f);
    return true;
}

void KerloLog::Close() { logf_.reset(); }

void KerloLog::Write(const char *text, size_t len) {
    if (!logf_) return;
    std::fwrite(text, 1, len, logf_.get());
    // Flushed per call, so lines already logged are in the file even if the run ends abruptly.
    std::fflush(logf_.get());
}

void flushconsole() {
    // Tested once, at the first call, and kept for the whole run.
    static const bool tty = isatty(fileno(stdout)) != 0;
    if (tty) std::fflush(stdout);
}

void logprintf(KerloLog &log, const char *format, ...) {
    char line[kMaxLogLine + 1];
    va_list args;
    va_start(args, format);
    // The first vsnprintf uses up `args`; formatting a cut line again needs this copy.
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    size_t len = n < 0 ? 0 : std::strlen(line);
    if (n > static_cast<int>(kMaxLogLine)) {
        // The line was cut: it keeps the line end the whole text had, so the
        // next line does not run on behind it.
        std::string whole(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(whole.data(), whole.size(), format, again);
        whole.resize(static_cast<size_t>(n));
        size_t body = whole.size();
        if (body > 0 && whole[body - 1] == '\n') {
            --body;
            if (body > 0 && whole[body - 1] == '\r') --body;
        }
        size_t end = whole.size() - body;
        // A text of 250 characters ending in LF has a body of 249 and a line end of 1. With a
        // limit of 199, the LF goes to index 198 and the final NUL to index 199, the last byte of
        // the buffer.
        len = kMaxLogLine - end;
        std::memcpy(line + len, whole.data() + body, end);
        len += end;
        line[len] = 0;
    }
    va_end(again);
    // A formatting error prints and logs nothing.
    if (n < 0) return;
    std::fwrite(line, 1, len, stdout);
    flushconsole();
    log.Write(line, len);
}

}  // namespace qv
