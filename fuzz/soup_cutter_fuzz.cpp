// soup_cutter_fuzz.cpp - the SOUP message cutters on arbitrary message
// files.  The first byte picks the format letter, the rest is the file.
// Every message must lie within the file, the cutter must always advance,
// the cutter must find the same messages and ending whether it reads the
// file through stdio or through the import's SoupFileCursor, and the
// fetcher's nextmessage (on stdio and on a cursor alike) must find the
// gateway's messages first.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/soup_message.h"

namespace {

constexpr char kLetters[] = {'u', 'm', 'M', 'b', 'B', 'x'};

FILE *FileOf(const uint8_t *data, size_t size) {
    FILE *file = std::tmpfile();
    if (!file) return nullptr;
    if (size) std::fwrite(data, 1, size, file);
    std::rewind(file);
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    char letter = kLetters[data[0] % sizeof kLetters];
    data++;
    size--;
    const auto fileSize = static_cast<int64_t>(size);

    std::vector<qv::SoupMessageSpan> cut;
    qv::SoupCutResult ending = qv::SoupCutResult::End;
    if (FILE *file = FileOf(data, size)) {
        int64_t last = -1;
        for (size_t i = 0; i <= size + 1; i++) {
            qv::SoupMessageSpan span;
            ending = qv::CutSoupMessage(file, letter, fileSize, span);
            if (ending != qv::SoupCutResult::Message) break;
            if (span.start <= last || span.start >= span.end || span.end > fileSize) std::abort();
            last = span.start;
            cut.push_back(span);
            std::fseek(file, static_cast<long>(span.end), SEEK_SET);
        }
        std::fclose(file);
    }
    if (FILE *file = FileOf(data, size)) {
        qv::SoupFileCursor cursor(fileno(file));
        for (size_t i = 0; i <= cut.size(); i++) {
            qv::SoupMessageSpan span;
            qv::SoupCutResult result = qv::CutSoupMessage(cursor, letter, fileSize, span);
            if (i == cut.size()) {
                if (result != ending) std::abort();
                break;
            }
            if (result != qv::SoupCutResult::Message || span.start != cut[i].start ||
                span.end != cut[i].end || cursor.Offset() != span.start)
                std::abort();
            cursor.MoveTo(span.end);
        }
        std::fclose(file);
    }
    if (FILE *file = FileOf(data, size)) {
        // The posters' split on a cursor must match the one on stdio.
        qv::SoupFileCursor cursor(fileno(file));
        for (size_t i = 0; i <= size + 1; i++) {
            int32_t length = qv::nextmessage(file, letter);
            int32_t onCursor = qv::nextmessage(cursor, letter, fileSize);
            if (onCursor != length) std::abort();
            if (length <= 0) break;
            long start = std::ftell(file);
            if (start + length > fileSize || cursor.Offset() != start) std::abort();
            if (i < cut.size() && (cut[i].start != start || cut[i].end != start + length))
                std::abort();
            std::fseek(file, start + length, SEEK_SET);
            cursor.MoveTo(start + length);
        }
        std::fclose(file);
    }
    return 0;
}
