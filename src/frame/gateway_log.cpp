// gateway_log.cpp - console and log file output of the gateway.

#include "frame/gateway_log.h"

#include <cstdarg>
#include <cstring>

#include "common/limits.h"

namespace qv {

bool GatewayLog::Open(const std::string &path) {
    Close();
    file_.reset(std::fopen(path.c_str(), "a"));
    if (!file_) return false;
    std::fseek(file_.get(), 0, SEEK_END);
    hadData_ = std::ftell(file_.get()) > 0;
    return true;
}

void GatewayLog::Close() { file_.Close(); }

void GatewayLog::WriteFileOnly(const char *text) {
    if (file_) {
        std::fputs(text, file_.get());
        std::fflush(file_.get());
    }
}

void logprintf(GatewayLog &log, const char *format, ...) {
    char line[kMaxLogLine + 1];
    va_list args;
    va_start(args, format);
    int wanted = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (wanted < 0) return;
    size_t length = std::strlen(line);
    // A line cut at the limit keeps the line end its format carries, so
    // the next line does not run on behind it.
    size_t formatLength = std::strlen(format);
    bool lineEnd = formatLength > 0 && format[formatLength - 1] == '\n';
    if (static_cast<size_t>(wanted) > length && lineEnd && length > 0) line[length - 1] = '\n';
    // Names and subjects come from strangers: a control character (an
    // escape sequence, a carriage return) must not act on the console.
    for (size_t i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if ((c < 0x20 && !(c == '\n' && i == length - 1)) || c == 0x7F) line[i] = '?';
    }
    std::fputs(line, stderr);
    log.WriteFileOnly(line);
}

}  // namespace qv
