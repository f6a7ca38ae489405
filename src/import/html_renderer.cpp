// html_renderer.cpp - HTML into plain text through libxml2's SAX push parser.

#include "import/html_renderer.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "import/import_limits.h"
#include "mime/utf8_text.h"

namespace qv {

namespace {

// What an element does to the text.
enum class Element {
    Inline,     // nothing of its own
    Skip,       // its content is not text (script, style, the head)
    Paragraph,  // set apart by an empty line
    Block,      // starts and ends a line
    LineBreak,  // <br>
    List,       // <ul>, <ol>
    Item,       // <li>
    Quote,      // <blockquote>
    Pre,        // <pre>: white space kept
    Cell,       // <td>, <th>: a blank between cells
    Link,       // <a>
};

struct ElementName {
    const char *name;
    Element kind;
};

// Searched from the top by exact comparison, so names must be in lower case, as libxml2's HTML
// parser delivers them. Elements not listed here, such as <b> or <span>, count as Inline: their
// text flows on without a break.
constexpr ElementName kElements[] = {
    {"script", Element::Skip},       {"style", Element::Skip},
    {"head", Element::Skip},         {"title", Element::Skip},
    {"template", Element::Skip},     {"p", Element::Paragraph},
    {"h1", Element::Paragraph},      {"h2", Element::Paragraph},
    {"h3", Element::Paragraph},      {"h4", Element::Paragraph},
    {"h5", Element::Paragraph},      {"h6", Element::Paragraph},
    {"hr", Element::Paragraph},      {"dl", Element::Paragraph},
    {"figure", Element::Paragraph},  {"address", Element::Paragraph},
    {"div", Element::Block},         {"table", Element::Block},
    {"tr", Element::Block},          {"section", Element::Block},
    {"article", Element::Block},     {"header", Element::Block},
    {"footer", Element::Block},      {"nav", Element::Block},
    {"aside", Element::Block},       {"main", Element::Block},
    {"form", Element::Block},        {"fieldset", Element::Block},
    {"legend", Element::Block},      {"caption", Element::Block},
    {"details", Element::Block},     {"summary", Element::Block},
    {"figcaption", Element::Block},  {"dt", Element::Block},
    {"dd", Element::Block},          {"center", Element::Block},
    {"br", Element::LineBreak},      {"ul", Element::List},
    {"ol", Element::List},           {"li", Element::Item},
    {"blockquote", Element::Quote},  {"pre", Element::Pre},
    {"td", Element::Cell},           {"th", Element::Cell},
    {"a", Element::Link},
};

Element KindOf(const xmlChar *name) {
    const char *n = reinterpret_cast<const char *>(name);
    for (const ElementName &e : kElements)
        if (std::strcmp(n, e.name) == 0) return e.kind;
    return Element::Inline;
}

bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// A link address worth showing after its text: not a place in the same
// document, no script, and not the text itself (with or without "mailto:"
// or a final "/").
bool ShowLink(std::string_view url, std::string_view text) {
    if (url.empty() || url.front() == '#' || StartsWithNoCase(url, "javascript:")) return false;
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // A link without visible text, around an image for instance, shows no address.
    if (text.empty()) return false;
    std::string_view bare = url;
    if (StartsWithNoCase(bare, "mailto:")) bare.remove_prefix(7);
    if (bare.ends_with('/') && !text.ends_with('/')) bare.remove_suffix(1);
    return !EqualsNoCase(bare, text);
}

}  // namespace

// Turns parser events into lines. Start and End adjust depths and note breaks, Text passes
// characters to Put, and Put builds `line`, which EmitLine moves to `out`. Breaks, blanks and
// bullets are only noted as pending and written when the next character comes, so those with no
// text after them leave nothing behind.
struct HtmlRenderer::State {
    htmlParserCtxtPtr parser = nullptr;
    std::string input;  // waiting for the parser
    std::string out;    // rendered lines, each ended by "\n"
    // Start of the first unread line in `out`.
    size_t outRead = 0;

    std::string line;       // the line being built, its prefix included
    bool lineOpen = false;  // `line` holds text
    int pendingBreak = 0;   // 1: a new line before the next text; 2: an empty line too
    // A line has been written since Reset; until then requests for empty lines have no effect.
    bool anyOutput = false;
    bool lastBlank = true;  // no empty line at the start
    // White space was seen. However long the run, the next Put writes one blank for it, or none if
    // that character opens a new line.
    bool spacePending = false;
    bool bulletPending = false;  // the next text begins a "* " item
    // Counters, not flags, because these elements can nest: text counts again only when the
    // outermost skipped element has ended.
    int skipDepth = 0, preDepth = 0, listDepth = 0, quoteDepth = 0;
    bool inLink = false;
    // `linkText` gathers the visible text of the link, only for ShowLink to compare with `url`.
    std::string url, linkText;

    ~State() { Close(); }
    void Close() {
        if (parser != nullptr) htmlFreeParserCtxt(parser);
        // Cleared so that a second Close, such as the destructor's after Finish, does nothing.
        parser = nullptr;
    }
    void Reset() {
        Close();
        input.clear();
        out.clear();
        outRead = 0;
        line.clear();
        lineOpen = false;
        pendingBreak = 0;
        anyOutput = false;
        lastBlank = true;
        spacePending = bulletPending = inLink = false;
        skipDepth = preDepth = listDepth = quoteDepth = 0;
        url.clear();
        linkText.clear();
    }

    // Only notes the break; OpenLine carries it out. Requests merge to the largest instead of
    // adding up: "</p><p>" asks for 2 twice and gives one empty line.
    void Break(int n) {
        // Breaks between "<li>" and its first text belong to the item;
        // within a list, paragraphs are lines.
        if (bulletPending) return;
        if (listDepth > 0) n = 1;
        pendingBreak = std::max(pendingBreak, n);
    }
    void EmitLine() {
        // Also shortens a bare quote prefix "> " to ">".
        size_t end = line.size();
        while (end > 0 && line[end - 1] == ' ') end--;
        out.append(line, 0, end).push_back('\n');
        anyOutput = true;
        lastBlank = false;
        lineOpen = false;
        line.clear();
    }
    void EmitBlank() {
        // Keeps two empty lines from following each other.
        if (lastBlank) return;
        out.push_back('\n');
        lastBlank = true;
    }
    // The order matters: the old line is finished first, then the empty line goes out, and only
    // then is the prefix of the new line built from the present depths.
    void OpenLine() {
        if (lineOpen) EmitLine();
        if (pendingBreak >= 2 && anyOutput) EmitBlank();
        pendingBreak = 0;
        spacePending = false;
        line.clear();
        // The cap keeps deep nesting from filling the line with its prefix.
        for (int i = 0; i < std::min(quoteDepth, kMaxRenderedIndent); i++) line += "> ";
        // The bullet takes the place of the innermost indent. At list depth 2 an item starts with
        // "  * " and its further lines with four blanks, so the text lines up. An <li> outside a
        // list gives -1, and no indent is added.
        int indent = std::min(listDepth - (bulletPending ? 1 : 0), kMaxRenderedIndent);
        for (int i = 0; i < indent; i++) line += "  ";
        if (bulletPending) line += "* ";
        // Cleared after use, so only the first line of an item has the "* ".
        bulletPending = false;
        lineOpen = true;
    }
    // A long line is cut at its last blank in the second half, or at a
    // character boundary.
    void CutLine() {
        size_t at = line.rfind(' ', kMaxRenderedLine - 1);
        // A blank in the first half is refused: it would leave a very short line, or one made of
        // little but the prefix.
        if (at == std::string::npos || at < kMaxRenderedLine / 2)
            at = CharacterCutLength(line, kMaxRenderedLine, true);
        std::string rest = line.substr(at);
        line.resize(at);
        EmitLine();
        while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
        line = std::move(rest);
        // EmitLine has closed the line, but the rest is still being built and the next Put must
        // append to it.
        lineOpen = true;
    }
    // Takes single bytes, so a multi-byte character comes in over several calls and `line` may end
    // inside one for a while.
    void Put(char c) {
        if (!lineOpen || pendingBreak > 0) {
            // OpenLine drops a pending blank, so no line begins with the white space that came
            // before its text.
            OpenLine();
        } else if (spacePending) {
            line.push_back(' ');
            // The cap bounds the memory for a long link; the text itself still goes to `line` in
            // full.
            if (inLink && linkText.size() < kMaxLinkText) linkText.push_back(' ');
        }
        spacePending = false;
        line.push_back(c);
        if (inLink && linkText.size() < kMaxLinkText) linkText.push_back(c);
        if (line.size() >= kMaxRenderedLine) CutLine();
    }
    // The parser may deliver one run of text in several calls. All that has to last between them,
    // such as a pending blank, is therefore kept in the members.
    void Text(const char *text, size_t n) {
        if (skipDepth > 0) return;
        for (size_t i = 0; i < n; i++) {
            char c = text[i];
            if (preDepth > 0) {
                if (c == '\n') {
                    // The first newline ends the line, a second one finds it closed and asks for
                    // an empty line: "a\n\nb" gives a, an empty line and b. A newline directly
                    // after <pre> finds the element's own break pending and adds nothing.
                    if (lineOpen && pendingBreak == 0)
                        EmitLine();
                    else if (!lineOpen && anyOutput)
                        pendingBreak = 2;
                } else if (c != '\r') {
                    Put(c == '\f' ? ' ' : c);
                }
            } else if (IsHtmlSpace(c)) {
                spacePending = true;
            } else if (c == '\xC2' && i + 1 < n && text[i + 1] == '\xA0') {
                spacePending = true;  // a no-break space squeezes like a blank
                i++;
            } else {
                Put(c);
            }
        }
    }
    // Acts at once where Break would only take note: the first <br> ends the open line, a second
    // one asks for an empty line. At the start of the document it does nothing.
    void LineBreak() {
        if (skipDepth > 0) return;
        if (lineOpen)
            EmitLine();
        else if (anyOutput)
            pendingBreak = 2;
    }
    void StartLink(const xmlChar **attributes) {
        inLink = false;
        if (attributes == nullptr) return;
        // The parser passes names and values in turn, ended by a null name. An attribute written
        // without a value has a null value, hence the test before it is read.
        for (size_t i = 0; attributes[i] != nullptr; i += 2) {
            if (std::strcmp(reinterpret_cast<const char *>(attributes[i]), "href") != 0 ||
                attributes[i + 1] == nullptr)
                continue;
            std::string_view href(reinterpret_cast<const char *>(attributes[i + 1]));
            while (!href.empty() && IsHtmlSpace(href.front())) href.remove_prefix(1);
            while (!href.empty() && IsHtmlSpace(href.back())) href.remove_suffix(1);
            url.assign(href.substr(0, kMaxLinkUrl));
            linkText.clear();
            inLink = true;
            return;
        }
    }
    void EndLink() {
        if (!inLink) return;
        // Cleared before the address is put out, so that Put doesn't add it to `linkText`.
        inLink = false;
        if (skipDepth > 0 || !ShowLink(url, linkText)) return;
        spacePending = true;
        Put('<');
        for (char c : url)
            if (!IsHtmlSpace(c)) Put(c);
        Put('>');
    }
    void Start(const xmlChar *name, const xmlChar **attributes) {
        switch (KindOf(name)) {
            case Element::Inline:
                break;
            case Element::Skip:
                skipDepth++;
                break;
            case Element::Paragraph:
                Break(2);
                break;
            case Element::Block:
                Break(1);
                break;
            case Element::LineBreak:
                LineBreak();
                break;
            case Element::List:
                // Must come before the depth is raised, since Break reduces every request inside a
                // list to 1. An outermost list is thus set apart by an empty line and a nested one
                // only starts a line.
                Break(listDepth == 0 ? 2 : 1);
                listDepth++;
                break;
            case Element::Item:
                Break(1);
                // Set after Break, which returns at once while a bullet is pending; the other way
                // round, the item would run on in the line before it. Items in skipped content set
                // no bullet, as it would land on later text.
                bulletPending = skipDepth == 0;
                break;
            case Element::Quote:
                Break(2);
                quoteDepth++;
                break;
            case Element::Pre:
                Break(2);
                preDepth++;
                break;
            case Element::Cell:
                // Only between cells: the first cell of a row finds a break pending and gets no
                // blank.
                if (lineOpen && pendingBreak == 0) spacePending = true;
                break;
            case Element::Link:
                StartLink(attributes);
                break;
        }
    }
    void End(const xmlChar *name) {
        switch (KindOf(name)) {
            case Element::Inline:
            case Element::LineBreak:
            case Element::Cell:
                break;
            case Element::Skip:
                // The tests against 0 here and below keep an end without a start from making a
                // depth negative.
                if (skipDepth > 0) skipDepth--;
                break;
            case Element::Paragraph:
                Break(2);
                break;
            case Element::Block:
            case Element::Item:
                Break(1);
                break;
            case Element::List:
                // Lowered before Break, so that leaving the outermost list can ask for an empty
                // line again.
                if (listDepth > 0) listDepth--;
                Break(listDepth == 0 ? 2 : 1);
                break;
            case Element::Quote:
                Break(2);
                if (quoteDepth > 0) quoteDepth--;
                break;
            case Element::Pre:
                Break(2);
                if (preDepth > 0) preDepth--;
                break;
            case Element::Link:
                EndLink();
                break;
        }
    }
    void Finish() {
        if (lineOpen) EmitLine();
        bulletPending = false;
    }
};

namespace {

// `context` is the State that HtmlRenderer::Start hands to the parser as user data.
HtmlRenderer::State &StateOf(void *context) { return *static_cast<HtmlRenderer::State *>(context); }

void OnStart(void *context, const xmlChar *name, const xmlChar **attributes) {
    StateOf(context).Start(name, attributes);
}
void OnEnd(void *context, const xmlChar *name) { StateOf(context).End(name); }
// The text isn't ended by a NUL, so `n` has to go along.
void OnText(void *context, const xmlChar *text, int n) {
    StateOf(context).Text(reinterpret_cast<const char *>(text), static_cast<size_t>(n));
}
// Script and style content comes as CDATA: it is no text.
void OnCdata(void *, const xmlChar *, int) {}

htmlSAXHandler MakeHandler() {
    htmlSAXHandler sax;
    // Events whose handler stays null are passed over by libxml2, so comments in the document
    // never reach the text.
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = 1;  // SAX1: element names as HTML has them
    sax.startElement = OnStart;
    sax.endElement = OnEnd;
    sax.characters = OnText;
    // White space between elements has to count as text, or the words in "<b>a</b> <i>b</i>" would
    // run together.
    sax.ignorableWhitespace = OnText;
    sax.cdataBlock = OnCdata;
    return sax;
}

// Broken UTF-8 and NUL bytes would make the parser guess another charset
// or stop: each such byte becomes "?".
void AppendSafeUtf8(std::string &to, std::string_view bytes) {
    // The usual case: a run without faults is appended in one go. Each call is judged by itself,
    // so `bytes` must hold whole characters; one divided between two calls would turn into "?".
    if (IsValidUtf8(bytes) && std::memchr(bytes.data(), '\0', bytes.size()) == nullptr) {
        to.append(bytes);
        return;
    }
    while (!bytes.empty()) {
        size_t n = bytes.front() == '\0' ? 0 : Utf8CharacterLength(bytes);
        if (n == 0) {
            to.push_back('?');
            // Moves on by one byte after a bad one, so the loop ends and the next good character
            // is found.
            n = 1;
        } else {
            to.append(bytes.substr(0, n));
        }
        bytes.remove_prefix(n);
    }
}

}  // namespace

HtmlRenderer::HtmlRenderer() : state_(std::make_unique<State>()) {
    // Room for a chunk that is almost full plus one more line, so feeding line by line needs no
    // further allocation.
    state_->input.reserve(kHtmlChunk + kMaxMessageLine);
}

// Defined here because unique_ptr needs the complete State to delete it.
HtmlRenderer::~HtmlRenderer() = default;

void HtmlRenderer::Start() {
    State &s = *state_;
    s.Reset();
    htmlSAXHandler sax = MakeHandler();
    // The local handler may go out of scope, as libxml2 copies it into the context. If no parser
    // can be made, Parse discards its input and the document gives no text.
    s.parser = htmlCreatePushParserCtxt(&sax, &s, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
    if (s.parser == nullptr) return;
    // The part's charset has been dealt with: a <meta> charset in the
    // document must not change how its bytes are read.  Nothing is
    // fetched, nothing reported.
    htmlCtxtUseOptions(s.parser, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                     HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC);
}

// The last call is made even with no input waiting, because the parser then delivers what it still
// holds and ends the open elements.
void HtmlRenderer::Parse(bool terminate) {
    State &s = *state_;
    if (s.parser != nullptr && (!s.input.empty() || terminate))
        htmlParseChunk(s.parser, s.input.data(), static_cast<int>(s.input.size()),
                       terminate ? 1 : 0);
    s.input.clear();
}

// Gathers input up to a chunk before parsing, so lines may not be ready right after a call.
void HtmlRenderer::Feed(std::string_view bytes) {
    AppendSafeUtf8(state_->input, bytes);
    if (state_->input.size() >= kHtmlChunk) Parse(false);
}

// The final parse may still add text, so the last line is closed after it. `out` is kept and is
// read with NextLine afterwards.
void HtmlRenderer::Finish() {
    Parse(true);
    state_->Finish();
    state_->Close();
}

// The view points into `out`: it holds until the next Start, Feed or Finish, or until NextLine
// returns false. Each stored line ends with "\n", so the search always finds one.
bool HtmlRenderer::NextLine(std::string_view &line) {
    State &s = *state_;
    if (s.outRead >= s.out.size()) {
        // The space is reused only when all lines have been read, so callers should read to the
        // end between feeds to keep `out` small.
        s.out.clear();
        s.outRead = 0;
        return false;
    }
    size_t end = s.out.find('\n', s.outRead);
    line = std::string_view(s.out).substr(s.outRead, end - s.outRead);
    s.outRead = end + 1;
    return true;
}

std::string HtmlRenderer::Render(std::string_view html) {
    HtmlRenderer renderer;
    std::string text;
    std::string_view line;
    // Copies each line at once, before its view can become invalid.
    auto take = [&] {
        while (renderer.NextLine(line)) text.append(line).push_back('\n');
    };
    renderer.Start();
    renderer.Feed(html);
    take();
    renderer.Finish();
    take();
    return text;
}

}  // namespace qv
