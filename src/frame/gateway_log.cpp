// gateway_log.cpp - console and log file output of the gateway.

#include "frame/gateway_log.h"

#include <cstdarg>

#include "common/limits.h"

namespace qv {

bool GatewayLog::Open(const std::string &path) {
    Close();
    file_ = std::fopen(path.c_str(), "a");
    if (file_ == nullptr) return false;
    std::fseek(file_, 0, SEEK_END);
    hadData_ = std::ftell(file_) > 0;
    return true;
}

void GatewayLog::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

void GatewayLog::WriteFileOnly(const char *text) {
    if (file_ != nullptr) {
        std::fputs(text, file_);
        std::fflush(file_);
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
