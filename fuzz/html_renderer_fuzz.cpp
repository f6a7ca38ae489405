// html_renderer_fuzz.cpp - arbitrary bytes as an HTML part, fed to the
// renderer in pieces whose size the first byte chooses.  Traps when a
// rendered line is longer than kMaxRenderedLine, holds a line end or a NUL,
// or is not well-formed UTF-8.

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "import/html_renderer.h"
#include "import/import_limits.h"
#include "mime/utf8_text.h"

namespace {

void Check(qv::HtmlRenderer &renderer) {
    std::string_view line;
    while (renderer.NextLine(line)) {
        if (line.size() > qv::kMaxRenderedLine) __builtin_trap();
        if (line.find('\n') != std::string_view::npos) __builtin_trap();
        if (line.find('\0') != std::string_view::npos) __builtin_trap();
        if (!qv::IsValidUtf8(line)) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    size_t piece = 1 + data[0] % 64;
    std::string_view html(reinterpret_cast<const char *>(data + 1), size - 1);
    static qv::HtmlRenderer renderer;
    renderer.Start();
    while (!html.empty()) {
        renderer.Feed(html.substr(0, piece));
        html.remove_prefix(std::min(piece, html.size()));
        Check(renderer);
    }
    renderer.Finish();
    Check(renderer);
    return 0;
}
