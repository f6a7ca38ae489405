// mime_parts.h - MimeParts: the MIME structure of an imported message as
// MimeText Plain reads it.  Multiparts nested within each other are
// walked (each with its own boundary), and every part gets a role: the
// text part shown (text/plain, or text/html rendered), parts that only
// hold others (their preamble and epilogue are no text), the alternatives
// that are left out for the best one, and the other parts (attachments),
// which keep the import's plain rules.
//
// A first walk over the message (the outline) learns each part's media
// type, disposition, size and whether it holds text; from that the roles
// are decided once, and every later pass over the message walks the same
// lines and meets the same parts in the same order.  Of a
// multipart/alternative the first text/plain part that holds text is
// shown, else the first HTML one (a text/html part, or a multipart whose
// first text part is HTML); the others are left out, each leaving a note
// such as "[HTML alternative omitted]".  An alternative without text keeps
// all its parts.  Text parts named as files or marked "attachment" are
// attachments.  Parts past kMaxMimeParts keep the plain rules; multiparts
// nested deeper than kMaxMimeDepth are read as single parts.
// Prints nothing.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum class PartRole : uint8_t {
    Plain,        // the import's plain rules: an attachment, or text with its header as kludges
    Container,    // a multipart: its header and the text around its parts are no text
    Text,         // a text/plain part that is shown
    Html,         // a text/html part that is shown rendered
    HtmlTooLarge, // a text/html part to show, too large to render
    Omitted,      // a left-out alternative (or a part within one): nothing of it is shown
    OmittedNote,  // the same, at the part that leaves the note
};

// Whether a role's part header stays out of the text.
inline bool QuietHeader(PartRole role) { return role != PartRole::Plain; }

// What a body line is to the structure.
enum class PartBoundary {
    None,     // a line of the current part
    Part,     // "--boundary": a new part's header follows
    Closing,  // "--boundary--" of an inner multipart: its epilogue follows
    End,      // "--boundary--" of the message's own multipart: the text ends
};

class MimeParts {
  public:
    MimeParts();

    // A new message: the roles of the last one are forgotten.
    void StartMessage();
    // Starts a walk over the message, as its outline (learning the parts)
    // or as a pass that uses the roles.
    void BeginPass(bool outline);
    // After the outline: decides the roles.
    void FinishOutline();
    // Whether the roles have been decided for this message.
    bool HasOutline() const { return decided_; }
    // Whether some part of the message is rendered from HTML.
    bool RendersHtml() const { return rendersHtml_; }

    // A line of the current part's header (unfolded).
    void HeaderLine(std::string_view line);
    // The end of the current part's header: its role.
    PartRole HeaderEnd();
    // Whether the message header made the message worth an outline: a
    // multipart or an HTML text.
    bool NeedsOutline() const;

    // A body line (in the outline its size counts for the part; `bytes` are
    // its bytes in the message).
    PartBoundary BodyLine(std::string_view line, uint64_t bytes);
    // Whether a body line is a boundary line of a multipart being read.
    bool IsBoundary(std::string_view line) const;
    // The role of the current part (of the part whose boundary was just
    // met, before its header).
    PartRole Role() const { return role_; }
    // The bytes of the current part's body, as the outline found them.
    uint64_t PartBytes() const;
    // The note that the current part (role OmittedNote) leaves.
    std::string OmittedNoteText() const;

  private:
    enum class TextKind : uint8_t { None, Plain, Html };
    struct Part {
        int parent = -1;
        std::string mediaType;  // lower case, "" when not given
        std::string boundary;
        bool multipart = false;
        bool alternative = false;
        bool attachment = false;  // disposition attachment, or a file name
        bool hasText = false;     // a non-empty body line
        bool typeSeen = false;
        uint64_t bytes = 0;
        PartRole role = PartRole::Plain;
    };
    struct Frame {
        std::string boundary;
        int part = 0;  // the multipart's index
    };

    Part *Current();
    const Part *Current() const;
    void NewPart(int parent);
    static bool IsPlainText(const Part &part);
    static bool IsHtml(const Part &part);
    // What text a part (or the best of an alternative) shows.
    TextKind KindOf(int index) const;
    // The child of an alternative that is shown, or -1.
    int BestAlternative(int index) const;
    void Decide(int index, bool omitted, bool note);

    std::vector<Part> parts_;
    std::vector<std::vector<int>> children_;
    std::vector<Frame> frames_;
    Part scratch_;      // the header of a part past the limit
    int current_ = 0;   // index of the part being read; -1 past the limit
    int next_ = 0;      // index the next part gets
    bool outline_ = false;
    bool decided_ = false;
    bool rendersHtml_ = false;
    PartRole role_ = PartRole::Plain;
};

}  // namespace qv
