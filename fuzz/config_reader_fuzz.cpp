// config_reader_fuzz.cpp - feeds arbitrary bytes as a gateway configuration
// file through the line reader and every keyword handler.  Include lines
// are not followed, so the input alone decides what is read.

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/config_line.h"
#include "frame/config_reader.h"
#include "frame/frame_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string bytes(reinterpret_cast<const char *>(data), size);
    std::FILE *file = fmemopen(bytes.data(), bytes.size() + (bytes.empty() ? 1 : 0), "r");
    if (file == nullptr) return 0;
    qv::GatewayConfig config;
    qv::ConfigReader reader{config, "/prog/", {}, false};
    qv::ConfigLineReader lines(file, qv::kMaxConfigLine);
    std::string line;
    const std::string name = "fuzz.cfg";
    while (lines.Next(line)) qv::ApplyConfigLine(reader, line, lines.LineNumber(), name);
    std::fclose(file);
    return 0;
}
