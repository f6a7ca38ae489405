// gateway_log.cpp - console and log file output of the gateway.

#include "frame/gateway_log.h"

#include <cstdarg>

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
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fputs(line, stderr);
    log.WriteFileOnly(line);
}

}  // namespace qv
