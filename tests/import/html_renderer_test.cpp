// html_renderer_test.cpp - HTML parts made into Fidonet text: a table of
// small documents (paragraphs, breaks, lists, links, entities, dropped
// script and style, squeezed blanks, quotes, preformatted text, broken
// markup), input fed in small pieces, long lines, and a document that
// declares another charset than it is fed in.

#include "import/html_renderer.h"

#include <gtest/gtest.h>

#include <string>

#include "import/import_limits.h"

namespace {

TEST(HtmlRenderer, SmallDocuments) {
    struct Row {
        const char *what;
        const char *html;
        const char *text;
    } rows[] = {
        {"paragraphs", "<p>Hi,</p><p>second</p>", "Hi,\n\nsecond\n"},
        {"document frame and head", "<html><head><title>T</title></head><body>x</body></html>",
         "x\n"},
        {"line breaks", "a<br>b<br/>c", "a\nb\nc\n"},
        {"breaks squeezed", "a<br><br><br><br>b", "a\n\nb\n"},
        {"empty paragraphs squeezed", "<p>a</p><p>&nbsp;</p><p></p><p>b</p>", "a\n\nb\n"},
        {"white space squeezed", "  one \n\t two   three  ", "one two three\n"},
        {"blocks are lines", "<div>a</div><div>b</div>", "a\nb\n"},
        {"list items", "<ul><li>one</li><li>two</li></ul>", "* one\n* two\n"},
        {"list set apart", "<p>Items:</p><ol><li>one</li></ol><p>end</p>",
         "Items:\n\n* one\n\nend\n"},
        {"nested list", "<ul><li>a<ul><li>b</li></ul></li><li>c</li></ul>",
         "* a\n  * b\n* c\n"},
        {"paragraph in an item", "<ul><li><p>a</p></li><li><p>b</p></li></ul>", "* a\n* b\n"},
        {"link", "See <a href=\"http://example.org/x\">the site</a>.",
         "See the site <http://example.org/x>.\n"},
        {"link that is its text", "<a href=\"http://example.org/\">http://example.org</a>",
         "http://example.org\n"},
        {"mail link", "<a href=\"mailto:ann@example.org\">ann@example.org</a>",
         "ann@example.org\n"},
        {"anchor and script links", "<a href=\"#top\">up</a> <a href=\"javascript:x()\">go</a>",
         "up go\n"},
        {"entities", "caf&eacute; &amp; &lt;b&gt; &#8364; &#x41;",
         "caf\xC3\xA9 & <b> \xE2\x82\xAC A\n"},
        {"script and style dropped",
         "<style>p{color:red}</style><p>a</p><script>alert('x<p>y')</script><p>b</p>",
         "a\n\nb\n"},
        {"quote", "<p>I wrote:</p><blockquote>old text</blockquote>new",
         "I wrote:\n\n> old text\n\nnew\n"},
        {"preformatted", "<pre>  a  b\n\n\n\nc</pre>", "  a  b\n\nc\n"},
        {"table cells", "<table><tr><td>1</td><td>2</td></tr><tr><td>3</td></tr></table>",
         "1 2\n3\n"},
        {"broken markup", "<p>a<b>bold<i>both</p>c</div>", "aboldboth\n\nc\n"},
        {"unclosed tags", "<div><p>a<ul><li>b", "a\n\n* b\n"},
        {"meta charset ignored",
         "<meta charset=\"iso-8859-1\"><p>\xC3\xA9</p>", "\xC3\xA9\n"},
        {"broken UTF-8", "a\xFF" "b", "a?b\n"},
        {"nothing", "", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.text, qv::HtmlRenderer::Render(row.html));
    }
}

// Fed a byte at a time, the text is the same as fed whole; the lines come
// out as the parser gets through the chunks.
TEST(HtmlRenderer, PiecesAndChunks) {
    std::string html = "<p>first paragraph</p>";
    for (int i = 0; i < 2000; i++) html += "<li>item " + std::to_string(i) + "</li>";
    std::string whole = qv::HtmlRenderer::Render(html);
    qv::HtmlRenderer renderer;
    renderer.Start();
    std::string pieces;
    std::string_view line;
    size_t linesBeforeEnd = 0;
    for (char c : html) {
        renderer.Feed(std::string_view(&c, 1));
        while (renderer.NextLine(line)) {
            pieces.append(line).push_back('\n');
            linesBeforeEnd++;
        }
    }
    renderer.Finish();
    while (renderer.NextLine(line)) pieces.append(line).push_back('\n');
    EXPECT_EQ(whole, pieces);
    EXPECT_GT(linesBeforeEnd, 0u);
    EXPECT_EQ(0u, whole.find("first paragraph\n\n* item 0\n* item 1\n"));
}

TEST(HtmlRenderer, LongLinesAreCut) {
    std::string words;
    while (words.size() < 3 * qv::kMaxRenderedLine) words += "word ";
    std::string unbroken(2 * qv::kMaxRenderedLine + 10, 'x');
    // Cut at a blank, words need a fourth line; an unbroken run is cut at the limit.
    for (const auto &[text, count] : {std::pair{words, 4u}, std::pair{unbroken, 3u}}) {
        std::string out = qv::HtmlRenderer::Render("<p>" + text + "</p>");
        size_t start = 0, lines = 0;
        while (start < out.size()) {
            size_t end = out.find('\n', start);
            EXPECT_LE(end - start, qv::kMaxRenderedLine);
            start = end + 1;
            lines++;
        }
        EXPECT_EQ(count, lines);
        std::string joined = out;
        std::erase(joined, '\n');
        std::string expected = text;
        std::erase(expected, ' ');
        std::erase(joined, ' ');
        EXPECT_EQ(expected, joined);  // nothing lost at the cuts
    }
}

}  // namespace
