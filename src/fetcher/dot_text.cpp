// dot_text.cpp - one received text into one SOUP record.

#include "fetcher/dot_text.h"

#include <sys/types.h>

#include <cstring>

#include "common/limits.h"
#include "common/soup_message.h"

namespace qv {
namespace {

bool IsEndLine(const char *line, int n) { return n == 3 && std::memcmp(line, ".\r\n", 3) == 0; }

// Reads the rest of a text that is not stored, up to its end line.
bool SkipText(Socket &sock, KerloLog &log, bool lineStart) {
    for (;;) {
        int n = sock.RecvTeol();
        if (n <= 0) {
            logprintf(log, "Unable to fetch message\n");
            return false;
        }
        if (lineStart && IsEndLine(sock.szOutBuf, n)) return true;
        lineStart = sock.iEol != 0;
    }
}

}  // namespace

DotTextResult receivedottext(Socket &sock, KerloLog &log, FILE *file, Progress &progress,
                             const DotTextOptions &options, int64_t &stored) {
    off_t placeholder = ftello(file);
    uint32_t announced =
        options.announced > 0 && options.announced <= kMaxSoupMessageLength
            ? static_cast<uint32_t>(options.announced)
            : 0;
    if (placeholder < 0 || !WriteSoupLength(file, announced)) return DotTextResult::WriteFailed;
    int64_t written = 0;  // bytes after unstuffing, for the percentage
    stored = 0;
    bool inHeaders = true;
    bool lineStart = true;
    progress.StartItem();
    for (;;) {
        if (options.announced > 0) progress.Show(static_cast<int>(written * 100 / options.announced));
        int n = sock.RecvTeol();
        if (n <= 0) {
            logprintf(log, "Unable to fetch message\n");
            return DotTextResult::Broken;
        }
        char *line = sock.szOutBuf;
        // Termination and dot-stuffing apply at the start of a line only, not
        // to the later pieces of a line longer than the receive buffer.
        bool wasStart = lineStart;
        lineStart = sock.iEol != 0;
        if (wasStart && IsEndLine(line, n)) break;
        progress.Count(static_cast<uint32_t>(n));
        if (wasStart && line[0] == '.') {
            ++line;
            --n;
        }
        written += n;
        if (n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n') {
            line[n - 2] = '\n';
            line[--n] = 0;
        }
        stored += n;
        if (stored > kMaxSoupMessageLength) {
            // The length word would wrap: the text is not stored.
            return SkipText(sock, log, lineStart) ? DotTextResult::TooLarge : DotTextResult::Broken;
        }
        std::fwrite(line, 1, static_cast<size_t>(n), file);
        if (inHeaders && wasStart) {
            if (n == 1 && line[0] == '\n')
                inHeaders = false;
            else if (options.onHeaderLine)
                options.onHeaderLine(line, static_cast<size_t>(n));
        }
    }
    off_t end = placeholder + static_cast<off_t>(kSoupLengthSize + stored);
    bool ok = fseeko(file, placeholder, SEEK_SET) == 0 &&
              WriteSoupLength(file, static_cast<uint32_t>(stored)) &&
              fseeko(file, end, SEEK_SET) == 0 &&
              (!options.flushEach || std::fflush(file) == 0) && !std::ferror(file);
    return ok ? DotTextResult::Stored : DotTextResult::WriteFailed;
}

}  // namespace qv
