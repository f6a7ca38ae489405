// write_attachments.cpp - the file parts of a file-attach message.

#include "export/write_attachments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/text.h"
#include "common/unique_fd.h"
#include "export/attachment_encoders.h"
#include "ftn/ftn_limits.h"

namespace qv {

// Turns the words of a subject into encoded file parts. WriteAttachments splits the subject at
// blanks, looks each word up in the attachment list through FindEntry, opens the file and writes a
// part header, the encoded data and a closing line. What was sent, and what should become of it,
// is collected in the outcome for the caller. AttachStateOf sorts list lines into packets and
// files, a state WriteAttachments uses to leave out packets that are exported as mail.
std::string_view AttachBaseName(std::string_view line) {
    size_t cut = line.rfind('\\');
    // A slash counts as separator only when the line has no backslash: both C:\OUT\A.ZIP and
    // /out/A.ZIP give A.ZIP.
    if (cut == std::string_view::npos) cut = line.rfind('/');
    if (cut != std::string_view::npos) return line.substr(cut + 1);
    return AttachPath(line);
}

AttachState AttachStateOf(std::string_view line) {
    std::string_view path = AttachPath(line);
    // The text after the last dot decides, in either case: 0001.pkt is a packet, while a path
    // without a dot is a file.
    size_t dot = path.rfind('.');
    bool packet = dot != std::string_view::npos && EqualsNoCase(path.substr(dot + 1), "PKT");
    return packet ? AttachState::PacketPending : AttachState::FilePending;
}

std::string SafeFileName(std::string_view name) {
    std::string out(name);
    for (char &c : out) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, pass the
        // test below 0x20 and turn into underscores.
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || c == '"' || c == '\\') c = '_';
    }
    return out;
}

namespace {

// The attachment list entry that a subject word names, or -1.  The entry
// of a generated announcement is also found by its line as the subject
// holds it (cut at the subject's length).
long FindEntry(const ExportContext &ctx, std::string_view word) {
    // Folders and case are ignored, so of two entries with the same base name the first is taken.
    std::string_view base = AttachBaseName(word);
    for (size_t i = 0; i < ctx.attachList.size(); i++)
        if (EqualsNoCase(AttachBaseName(ctx.attachList[i].line), base)) return static_cast<long>(i);
    if (ctx.announcedEntry >= 0 &&
        static_cast<size_t>(ctx.announcedEntry) < ctx.attachList.size()) {
        std::string_view line = ctx.attachList[static_cast<size_t>(ctx.announcedEntry)].line;
        if (line.substr(0, kMaxFidoSubject) == word) return ctx.announcedEntry;
    }
    return -1;
}

bool Put(std::FILE *out, const std::string &text) {
    return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

}  // namespace

bool WriteAttachments(ExportContext &ctx, std::FILE *out, std::string_view subject,
                      bool useAttachList, bool kill, bool truncate, AttachmentOutcome &outcome) {
    bool uu = ctx.config.EncodeFormat == EncodeFormatKind::Uu;
    size_t pos = 0;
    while (pos < subject.size()) {
        while (pos < subject.size() && subject[pos] == ' ') pos++;
        size_t start = pos;
        while (pos < subject.size() && subject[pos] != ' ') pos++;
        std::string_view word = subject.substr(start, pos - start);
        // Blanks at the end of the subject leave an empty word, and candidate[0] below relies on
        // at least one character.
        if (word.empty()) break;
        std::string candidate(word);
        long entry = -1;
        if (useAttachList && !ctx.attachList.empty()) {
            entry = FindEntry(ctx, word);
            if (entry >= 0) {
                const AttachEntry &e = ctx.attachList[static_cast<size_t>(entry)];
                if (e.state == AttachState::PacketPending && ctx.target == ExportTarget::Own)
                    continue;  // that packet is exported as mail, not attached
                // The list line replaces the word, because it can carry the folder and the marker
                // that the subject lacks.
                candidate = e.line;
            }
        }
        // Kill wins when both flags are set. A marker at the start of the candidate then overrides
        // the flags: # truncates even a file whose message says kill.
        AfterSend action = kill ? AfterSend::Delete : truncate ? AfterSend::Truncate : AfterSend::Keep;
        if (candidate[0] == '#') action = AfterSend::Truncate;
        if (candidate[0] == '^') action = AfterSend::Delete;
        std::string path(AttachPath(candidate));
        // O_NONBLOCK keeps a FIFO named in the subject from stalling the run before the fstat
        // check can turn it down.
        UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        if (!fd) {
            logprintf(ctx.run.log, "! Can't open attached file %s\n", path.c_str());
            continue;
        }
        if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            logprintf(ctx.run.log, "! %s is not a regular file, not attached\n", path.c_str());
            continue;
        }
        std::string name = SafeFileName(AttachBaseName(path));
        logprintf(ctx.run.log, "* %s-encoding %s\n", uu ? "UU" : "MIME", name.c_str());
        std::string head = std::string("\n--") + kMimeBoundary +
                           "\nContent-Type: application/octet-stream; name=\"" + name +
                           "\"\nContent-Transfer-Encoding: ";
        head += uu ? "7bit\n\nbegin 644 " + name + "\n" : std::string("base64\n\n");
        if (!Put(out, head)) return false;
        if (!EncodeFileLines(fd.get(), uu ? FileEncoding::Uu : FileEncoding::Base64, out))
            return false;
        // A line with a lone backquote is the zero-length line that ends UU data, followed by the
        // end line.
        if (!Put(out, uu ? "`\nend\n\n" : "\n")) return false;
        // Recorded after the whole part was written, so a write error returns without listing this
        // file as sent.
        if (entry >= 0) outcome.sentEntries.push_back(static_cast<size_t>(entry));
        outcome.files.push_back({path, action});
    }
    return true;
}

}  // namespace qv
