// mime_content_scan.h - what the import learns from the "Content-" lines of
// an Internet message: the MIME boundary, the next attachment's name, the
// charset, the Content-Type and Content-Transfer-Encoding values, and the
// base64 and quoted-printable flags.  Also the recognition of boundary lines.
// Prints nothing; malformed parameters are simply not recognised.

#pragma once

#include <string>
#include <string_view>

namespace qv {

// State of the Content- scan of one message in one pass.
struct ContentScan {
    std::string boundary;          // first boundary parameter, empty if none
    std::string attachName;        // next attachment's name, as written by the sender
    std::string charset;           // first charset parameter
    std::string partCharset;       // charset parameter of the current part (or message)
    std::string contentType;       // first "Content-Type:" value
    std::string transferEncoding;  // first "Content-Transfer-Encoding:" value
    bool scanning = false;         // inside a block of Content- lines
    bool base64 = false;
    bool quotedPrintable = false;

    // Everything back to the start of a message (allocated space is kept).
    void Reset();
};

// Examines one line, header or body, for Content- information.  A boundary
// line starts a part without a charset (EndPart).
void ScanContentLine(ContentScan &scan, std::string_view line);

// A boundary line: what the part header said is forgotten.
inline void EndPart(ContentScan &scan) {
    scan.base64 = false;
    scan.quotedPrintable = false;
    scan.scanning = false;
    scan.attachName.clear();
    scan.partCharset.clear();
}

// An empty line ends a block of Content- lines.
inline void EndContentBlock(ContentScan &scan) { scan.scanning = false; }

enum class BoundaryKind { None, Part, Closing };

// Whether the body line is "--" + boundary (a part begins) or
// "--" + boundary + "--" (the closing boundary).  None while no boundary is known.
BoundaryKind MatchBoundary(std::string_view boundary, std::string_view line);

}  // namespace qv
