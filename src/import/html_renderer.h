// html_renderer.h - HtmlRenderer: the HTML part of an imported mail made
// into plain text for a Fidonet message.  The document is fed in pieces of
// UTF-8 and parsed as it comes by libxml2's HTML push parser (its SAX
// events; no tree is built), so memory stays bounded by the largest tag or
// run of text.  Paragraphs and headings are set apart by one empty line,
// line breaks and block ends start new lines, list items become "* " lines
// (nested lists indented), quoted blocks get "> ", a link becomes
// "text <url>", entities are decoded, script, style and the document head
// are dropped, white space is squeezed and runs of empty lines become one.
// Lines are not wrapped: a paragraph is one line, which the Fidonet text
// breaks where it must; only a line longer than kMaxRenderedLine is cut.
// The parser's complaints about broken HTML are not shown: what it recovers
// is rendered.  Output is UTF-8.  Prints nothing.

#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qv {

class HtmlRenderer {
  public:
    HtmlRenderer();
    ~HtmlRenderer();
    HtmlRenderer(const HtmlRenderer &) = delete;
    HtmlRenderer &operator=(const HtmlRenderer &) = delete;

    // Starts a document (a document still open is dropped).
    void Start();
    // Feeds bytes of the document (UTF-8; a byte that is no character
    // becomes "?").  Rendered lines become available as they are complete.
    void Feed(std::string_view bytes);
    // Ends the document: the rest of its text becomes available.
    void Finish();
    // The next rendered line (without line end), valid until the next call
    // of any member; false when none is waiting.
    bool NextLine(std::string_view &line);

    // The whole text of `html`, each line ended by "\n" (for tests and tools).
    static std::string Render(std::string_view html);

    struct State;  // the parser and what the rendering has seen so far

  private:
    void Parse(bool terminate);

    std::unique_ptr<State> state_;
};

}  // namespace qv
