// config_test_support.h - applies configuration lines to a fresh
// GatewayConfig and collects the warnings they print.

#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/config_reader.h"

namespace qvtest {

struct Applied {
    qv::GatewayConfig config;
    std::string warnings;  // standard error
};

inline void ApplyLines(qv::GatewayConfig &config, const std::vector<std::string> &lines) {
    qv::ConfigReader reader{config, "/prog/", {}};
    static const std::string kFile = "test.cfg";
    long number = 0;
    for (const auto &line : lines) qv::ApplyConfigLine(reader, line, ++number, kFile);
}

inline Applied Apply(const std::vector<std::string> &lines) {
    Applied result;
    testing::internal::CaptureStderr();
    ApplyLines(result.config, lines);
    result.warnings = testing::internal::GetCapturedStderr();
    return result;
}

// The text configwarn prints for `message` on line `line` of test.cfg.
inline std::string Warning(const std::string &message, long line = 1) {
    return "Warning: " + message + " in line " + std::to_string(line) + " of test.cfg\n\n";
}

}  // namespace qvtest
