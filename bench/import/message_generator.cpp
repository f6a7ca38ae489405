// message_generator.cpp - mail and news articles for the import benchmark.
// Text comes from pools of lines built once, so a gigabyte of messages is
// made at memory speed while every message still differs in its mix of
// paragraphs, quotes, long lines and headers.

#include "message_generator.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string_view>

namespace qv::bench {

namespace {

// Produces the head and body of one mail or article per call, from pools of ready lines that the
// constructor builds. Mail() and Article() write the head piece by piece and let AppendBody() fill
// what is left of the wanted size, with a base64 attachment in a multipart message. The choices
// come from random_, so a seed repeats its messages only while the number and order of draws stay
// the same. The helpers also share counter_, used in message ids, and boundary_, which
// AppendMimeHeaders() must set before a multipart body is written.
constexpr size_t kPoolLines = 4096;
constexpr size_t kPoolLongLines = 256;
constexpr size_t kPoolBase64Lines = 1024;
constexpr size_t kSenders = 500;
// 76 characters are 19 groups of four, so a full line stands for 57 bytes and needs no padding.
constexpr size_t kBase64Width = 76;
// Longest encoded line, with the "=" of a soft break counted in.
constexpr size_t kQpWidth = 76;

constexpr const char *kWords[] = {
    "the",     "node",    "packet",    "mail",     "news",    "gateway",   "message",
    "area",    "system",  "sysop",     "modem",    "echo",    "reply",     "quote",
    "tosser",  "zone",    "net",       "point",    "address", "outbound",  "inbound",
    "config",  "setting", "file",      "and",      "of",      "to",        "in",
    "is",      "it",      "that",      "for",      "on",      "with",      "as",
    "was",     "be",      "this",      "have",     "from",    "or",        "by",
    "not",     "but",     "what",      "all",      "were",    "when",      "we",
    "there",   "can",     "an",        "your",     "which",   "their",     "said",
    "if",      "do",      "will",      "each",     "about",   "how",       "up",
    "out",     "them",    "then",      "she",      "many",    "some",      "so",
    "these",   "would",   "other",     "into",     "has",     "more",      "her",
    "two",     "like",    "him",       "see",      "time",    "could",     "no",
    "make",    "than",    "first",     "been",     "its",     "who",       "now",
    "people",  "my",      "made",      "over",     "did",     "down",      "only",
    "way",     "find",    "use",       "may",      "water",   "long",      "little",
    "very",    "after",   "words",     "called",   "just",    "where",     "most",
    "know",    "through", "back",      "much",     "before",  "go",        "good",
    "new",     "write",   "our",       "used",     "me",      "man",       "too",
    "any",     "day",     "same",      "right",    "look",    "think",     "also",
    "around",  "another", "came",      "come",     "work",    "three",     "must",
    "because", "does",    "part",      "even",     "place",   "well",      "such",
    "here",    "take",    "why",       "help",     "put",     "different", "away",
    "again",   "off",     "went",      "old",      "number",  "great",     "tell",
    "men",     "say",     "small",     "every",    "found",   "still",     "between",
    "name",    "should",  "home",      "big",      "give",    "air",       "line",
    "set",     "own",     "under",     "read",     "last",    "never",     "us",
    "left",    "end",     "along",     "while",    "might",   "next",      "sound",
    "below",   "saw",     "something", "thought",  "both",    "few",       "those",
    "always",  "looked",  "show",      "large",    "often",   "together",  "asked",
    "house",   "don't",   "world",     "going",    "want",    "school",    "important",
    "until",   "1200",    "9600",      "33.6k",    "FidoNet", "BBS",       "Linux",
    "v.34",    "ZModem",  "crashmail", "nodelist", "(see",    "below)",    "etc.",
    "e.g.",    "i.e.",    "IMHO",      "BTW",      "--",      "2:292/854", "CRC",
    "kludge",
};

// Words with letters beyond ASCII, as UTF-8 and as ISO-8859-1.
struct EightBitWord {
    const char *utf8;
    const char *latin1;
};
// A hex escape takes in every hex digit that follows it, so a digit or a letter from a to f right
// after one is written as an escape too: "\xdf\x65" is two bytes, while "\xdfe" would be read as a
// single number.
constexpr EightBitWord kEightBitWords[] = {
    {"caf\xc3\xa9", "caf\xe9"},
    {"na\xc3\xafve", "na\xefve"},
    {"M\xc3\xbcller", "M\xfcller"},
    {"Gr\xc3\xbc\xc3\x9f\x65", "Gr\xfc\xdf\x65"},
    {"fa\xc3\xa7\x61\x64\x65", "fa\xe7\x61\x64\x65"},
    {"\xc3\xbc\x62\x65r", "\xfc\x62\x65r"},
    {"Stra\xc3\x9f\x65", "Stra\xdf\x65"},
    {"d\xc3\xa9j\xc3\xa0", "d\xe9j\xe0"},
    {"\xc3\xa5r", "\xe5r"},
    {"se\xc3\xb1or", "se\xf1or"},
    {"\xc2\xa3\x35", "\xa3\x35"},
    {"\xc2\xbd", "\xbd"},
};

constexpr const char *kFirstNames[] = {
    "Anna",   "Bernd",  "Carla", "Dieter", "Eva",   "Frank",  "Gisela", "Hans",
    "Ingrid", "Jan",    "Karin", "Lars",   "Maria", "Niels",  "Olga",   "Peter",
    "Rita",   "Stefan", "Tanja", "Uwe",    "Vera",  "Walter", "Yvonne", "Zoran",
    "John",   "Mary",   "Mike",  "Sarah",  "Tom",   "Linda",  "Paul",   "Kate",
};
constexpr const char *kLastNames[] = {
    "Berg",   "Schmidt", "Jansen",  "Kowalski", "Novak", "Smith",   "Brown",  "Wilson",
    "Taylor", "Hansen",  "Larsen",  "Petersen", "Weber", "Wagner",  "Becker", "Hoffmann",
    "Schulz", "Koch",    "Richter", "Klein",    "Wolf",  "Neumann", "Young",  "Walker",
};
// Names that travel as encoded words in headers.
struct EncodedName {
    // The form for address headers, written there as it stands.
    const char *header;
    // The same name as raw bytes in the charset that the encoded word names. It serves for
    // attributions, signatures and the local part of the address.
    const char *plain;
};
constexpr EncodedName kEncodedNames[] = {
    {"=?iso-8859-1?Q?J=F6rg_M=FCller?=", "J\xf6rg M\xfcller"},
    {"=?UTF-8?B?UmVuw6kgRHVwb250?=", "Ren\xc3\xa9 Dupont"},
    {"=?iso-8859-15?Q?Bj=F6rn_=C5str=F6m?=", "Bj\xf6rn \xc5str\xf6m"},
    {"=?utf-8?Q?Fran=C3=A7oise_L=C3=A9vy?=", "Fran\xc3\xa7oise L\xc3\xa9vy"},
};

constexpr const char *kDomains[] = {
    "example.com", "example.org",  "example.net",    "mail.example.de",  "uni-example.edu",
    "isp.example", "web.example",  "posteo.example", "provider.example", "t-example.de",
    "gmx.example", "home.example", "fido.example",   "bbs.example.org",  "news.example.net",
};
constexpr const char *kMailers[] = {
    "Mozilla Thunderbird 115.6.0",
    "Mutt/2.2.9 (2022-11-12)",
    "Claws Mail 4.1.1",
    "Evolution 3.46.4",
    "Apple Mail (2.3774)",
    "Sylpheed 3.7.0",
    "Microsoft Outlook 16.0",
    "Alpine 2.26 (DEB 649 2022-06-02)",
};
constexpr const char *kNewsAgents[] = {
    "slrn/1.0.3 (Linux)",     "tin/2.6.2-20221225 (UNIX) (Linux/6.1.0 (x86_64))",
    "Mozilla Thunderbird",    "Forte Agent 8.00/32.1186",
    "Gnus/5.13 (Gnus v5.13)", "knews 1.0b.1",
};
// Indexed by tm_wday, as kMonths is by tm_mon; both count from 0, so Sunday and January have to
// come first.
constexpr const char *kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char *kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char *kZones[] = {"+0100", "+0200", "-0500", "+0000", "-0800", "+0930", "GMT"};
// Each pair is a MIME type and the file name extension that goes with it.
constexpr const char *kAttachmentTypes[][2] = {
    {"application/pdf", "pdf"},          {"image/jpeg", "jpg"},
    {"application/zip", "zip"},          {"image/png", "png"},
    {"application/octet-stream", "bin"},
};
constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Takes the array by reference, so the compiler deduces its length; a pointer does not compile
// here instead of giving a wrong count.
template <typename T, size_t N>
constexpr size_t Count(const T (&)[N]) {
    return N;
}

// Quoted-printable form of one ISO-8859-1 line: soft breaks keep every
// encoded line within 76 characters.
std::string QuotedPrintable(std::string_view text) {
    // out collects the finished lines and line the current one. The result has no final line end,
    // but a long text has line ends inside it.
    std::string out, line;
    char hex[4];
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool last = i + 1 == text.size();
        std::string piece;
        // Printable ASCII and inner blanks stay as they are. "=" is escaped because it starts an
        // escape itself, and a blank at the very end becomes =20 because mail transport may strip
        // it.
        if ((c >= 33 && c <= 126 && c != '=') || (c == ' ' && !last)) {
            piece.assign(1, static_cast<char>(c));
        } else {
            std::snprintf(hex, sizeof hex, "=%02X", c);
            piece = hex;
        }
        // One place is kept for the "=" of the soft break. With 73 characters in line, "=FC" would
        // make 76, more than 75, so the line is broken first. Adding each piece whole keeps an
        // escape from being split between lines.
        if (line.size() + piece.size() > kQpWidth - 1) {
            out += line + "=\n";
            line.clear();
        }
        line += piece;
    }
    return out + line;
}

}  // namespace

// The pools are drawn from random_ as well, so the seed fixes them too. users must not be empty
// when Mail() is called, since it picks the recipient with Below(users_.size()).
MessageGenerator::MessageGenerator(uint64_t seed, std::vector<Correspondent> users)
    : random_(seed), users_(std::move(users)) {
    BuildPools();
}

// Strings words together until a target length in bytes is reached, so the line may end past it:
// at target 74, a line of 73 still gets a blank, a nine-letter word and a full stop, 84 in all.
std::string MessageGenerator::ProseLine(bool utf8, size_t minLength, size_t maxLength) {
    std::string line;
    size_t target = random_.Between(minLength, maxLength);
    bool sentenceStart = true;
    while (line.size() < target) {
        if (!line.empty()) line.push_back(' ');
        std::string word;
        if (random_.Chance(0.03)) {
            const EightBitWord &w = kEightBitWords[random_.Below(Count(kEightBitWords))];
            word = utf8 ? w.utf8 : w.latin1;
        } else {
            word = kWords[random_.Below(Count(kWords))];
        }
        // Only ASCII a to z is raised; digits, brackets and bytes above 0x7F stay as they are.
        if (sentenceStart && word[0] >= 'a' && word[0] <= 'z')
            word[0] = static_cast<char>(word[0] - 32);
        // One draw decides both the mark after this word and the capital of the next, so a
        // sentence has about ten words. The pool line itself may end in the middle of one.
        sentenceStart = random_.Chance(0.1);
        line += word;
        if (sentenceStart)
            line.push_back(random_.Chance(0.8) ? '.' : '?');
        else if (random_.Chance(0.05))
            line.push_back(',');
    }
    return line;
}

void MessageGenerator::BuildPools() {
    for (size_t i = 0; i < kPoolLines; i++) {
        std::string latin1 = ProseLine(false, 20, 74);
        lines_[kUtf8].push_back(ProseLine(true, 20, 74));
        // The same text as the Latin-1 line, encoded once here rather than for every message. This
        // has to happen before latin1 is moved away in the next step. The UTF-8 line above is a
        // separate draw with words of its own.
        lines_[kQuotedPrintable].push_back(QuotedPrintable(latin1));
        lines_[kLatin1].push_back(std::move(latin1));
    }
    for (size_t i = 0; i < kPoolLongLines; i++) {
        // Mostly a few hundred characters (an unbroken paragraph), now and
        // then several kilobytes (a pasted log or a one-line HTML remnant).
        size_t max = random_.Chance(0.1) ? 8000 : 1200;
        std::string latin1 = ProseLine(false, 256, max);
        longLines_[kUtf8].push_back(ProseLine(true, 256, max));
        longLines_[kQuotedPrintable].push_back(QuotedPrintable(latin1));
        longLines_[kLatin1].push_back(std::move(latin1));
    }
    for (size_t i = 0; i < kPoolBase64Lines; i++) {
        std::string line(kBase64Width, 'A');
        // 64 leaves out the terminating zero of the alphabet string. As no line holds "=", the
        // lines can follow each other in any order and still form one base64 stream.
        for (char &c : line) c = kBase64Alphabet[random_.Below(64)];
        base64_.push_back(std::move(line));
    }
    for (size_t i = 0; i < kSenders; i++) {
        Correspondent c;
        if (random_.Chance(0.05)) {
            const EncodedName &n = kEncodedNames[random_.Below(Count(kEncodedNames))];
            c.name = n.header;
            c.plain = n.plain;
        } else {
            c.plain = std::string(kFirstNames[random_.Below(Count(kFirstNames))]) + " " +
                      kLastNames[random_.Below(Count(kLastNames))];
            c.name = random_.Chance(0.3) ? "\"" + c.plain + "\"" : c.plain;
        }
        // The local part is the first name in lower case, with an "x" for each byte beyond ASCII:
        // "J\xf6rg" gives "jxrg", and a two-byte UTF-8 letter gives "xx". The cast below is needed
        // because char may be signed.
        std::string local = c.plain.substr(0, c.plain.find(' '));
        for (char &ch : local)
            if (ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch + 32);
            else if (static_cast<unsigned char>(ch) >= 0x80)
                ch = 'x';
        // The index keeps addresses distinct although names repeat, as in "anna.17" before the
        // "@".
        c.address =
            local + "." + std::to_string(i) + "@" + kDomains[random_.Below(Count(kDomains))];
        senders_.push_back(std::move(c));
    }
    for (const char *d : kDomains) hosts_.push_back(d);
}

// The reference points into senders_, which BuildPools() fills and the methods here leave alone
// afterwards, so it stays valid while a message is put together.
const Correspondent &MessageGenerator::Sender() { return senders_[random_.Below(senders_.size())]; }

std::string MessageGenerator::Subject() {
    std::string s = random_.Chance(0.4) ? "Re: " : "";
    // Drawn independently of the first prefix, so about 2 % of the subjects start with "Re: Re: ".
    if (random_.Chance(0.05)) s += "Re: ";
    // The words may include raw ISO-8859-1 letters, so a subject can hold 8-bit bytes whatever
    // charset the body declares.
    std::string words = ProseLine(false, 10, 50);
    if (random_.Chance(0.05)) words += " =?utf-8?Q?=C3=BCberall?=";
    return s + words;
}

// Picks a second within 1095 days from 1 January 2024. As 2024 is a leap year, the last possible
// day is 30 December 2026.
void MessageGenerator::AppendDate(std::string &out) {
    // Somewhere in 2024 to 2026.
    time_t t = 1704067200 + static_cast<time_t>(random_.Below(3 * 365 * 86400));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    // The weekday comes from the computed date and so fits it. The zone is only a label: the clock
    // time is not shifted by it.
    std::snprintf(buf, sizeof buf, "%s, %d %s %d %02d:%02d:%02d %s", kWeekdays[tm.tm_wday],
                  tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec, kZones[random_.Below(Count(kZones))]);
    out += buf;
}

// The counter goes up before each use, so ids from one generator differ even if the random part
// repeats. Ids in In-Reply-To and References are made here too, so they name no generated message.
void MessageGenerator::AppendMessageId(const std::string &host, std::string &out) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "<%016llx.%lu@", static_cast<unsigned long long>(random_.Next()),
                  ++counter_);
    out += buf;
    out += host;
    out += '>';
}

void MessageGenerator::AppendMimeHeaders(Charset charset, bool multipart, std::string &out) {
    out += random_.Chance(0.5) ? "MIME-Version: 1.0\n" : "Mime-Version: 1.0\n";
    if (multipart) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "=_qvbench_%016llx",
                      static_cast<unsigned long long>(random_.Next()));
        // Kept for AppendBody(), which has to write the same string. "=_" cannot occur in the pool
        // lines: in quoted-printable "=" is followed by a hex digit or a line end, and the other
        // pools have no "=" at all.
        boundary_ = buf;
        out += "Content-Type: multipart/mixed;\n boundary=\"" + boundary_ + "\"\n";
        // A multipart head names no charset or transfer encoding; AppendBody() writes them above
        // the text part.
        return;
    }
    out += "Content-Type: text/plain; charset=";
    out += charset == kUtf8 ? "UTF-8" : "ISO-8859-1";
    // The draw is made for UTF-8 only, so the charset also changes which numbers the later choices
    // get.
    if (charset == kUtf8 && random_.Chance(0.5)) out += "; format=flowed";
    out += charset == kQuotedPrintable ? "\nContent-Transfer-Encoding: quoted-printable\n"
                                       : "\nContent-Transfer-Encoding: 8bit\n";
}

void MessageGenerator::AppendReferences(std::string &out) {
    // 70 % of the lists have 1 to 8 ids, the rest 9 to 80.
    size_t count = random_.Chance(0.7) ? random_.Between(1, 8) : random_.Between(9, 80);
    // Long threads come folded or, from some readers, in one line of
    // several kilobytes.
    bool oneLine = random_.Chance(0.3);
    out += "References:";
    for (size_t i = 0; i < count; i++) {
        // A line end followed by a blank continues the header. The first id stays on the line of
        // the header name.
        out += (i > 0 && !oneLine) ? "\n " : " ";
        AppendMessageId(hosts_[random_.Below(hosts_.size())], out);
    }
    out += '\n';
}

// Appends a text of about size bytes and returns how many lines it added through line(). Earlier
// content of out is kept and not counted, because a multipart body already has its opening there.
// Even for size 0 the signature is written.
size_t MessageGenerator::AppendText(Charset charset, const Correspondent &from, size_t size,
                                    std::string &out) {
    const std::vector<std::string> &pool = lines_[charset];
    size_t start = out.size(), lines = 0;
    auto line = [&](std::string_view prefix, const std::string &text) {
        out += prefix;
        out += text;
        out += '\n';
        lines++;
    };
    // The spelled-out return type matters: with plain deduction the lambda would return a copy of
    // the pool line on every call.
    auto prose = [&]() -> const std::string & { return pool[random_.Below(pool.size())]; };
    if (random_.Chance(0.5)) {
        line("", "Hello " + std::string(kFirstNames[random_.Below(Count(kFirstNames))]) + ",");
        line("", "");
    }
    // The 64 leaves room for the signature. It is added on the left because size - 64 would wrap
    // around for a small size. Paragraphs are written whole, so the text can pass size, by several
    // kilobytes after a long line.
    while (out.size() - start + 64 < size) {
        // One draw picks the kind of paragraph by rising limits: 45 % prose, 23 % quotes, 10 %
        // quotes with initials, 6 % a long line, 6 % indented lines and 10 % runs of empty lines.
        // Changing one limit also changes the share of the next kind.
        double kind = random_.Unit();
        if (kind < 0.45) {
            for (size_t n = random_.Between(2, 8); n > 0; n--) line("", prose());
        } else if (kind < 0.68) {
            const Correspondent &quoted = Sender();
            if (random_.Chance(0.6)) {
                std::string intro = "On ";
                AppendDate(intro);
                line("", intro + ", " + quoted.plain + " wrote:");
            }
            for (size_t n = random_.Between(2, 12); n > 0; n--)
                line(random_.Chance(0.2) ? "> > " : "> ", prose());
        } else if (kind < 0.78) {
            // Fidonet style: the quoted author's initials before ">".
            const Correspondent &quoted = Sender();
            // "Anna Berg" gives the prefix " AB> ". A name without a blank would give one initial.
            std::string initials = " ";
            initials += quoted.plain[0];
            size_t blank = quoted.plain.find(' ');
            if (blank != std::string::npos && blank + 1 < quoted.plain.size())
                initials += quoted.plain[blank + 1];
            initials += "> ";
            line("", quoted.plain + " wrote:");
            line("", "");
            for (size_t n = random_.Between(2, 8); n > 0; n--) line(initials, prose());
        } else if (kind < 0.84) {
            const std::vector<std::string> &longPool = longLines_[charset];
            line("", longPool[random_.Below(longPool.size())]);
        } else if (kind < 0.90) {
            for (size_t n = random_.Between(3, 10); n > 0; n--) line("    ", prose());
        } else {
            // Runs of empty lines, as careless editors leave them.
            for (size_t n = random_.Between(2, 4); n > 0; n--) line("", "");
            line("", prose());
        }
        line("", "");
    }
    // Two dashes and a blank are the usual mark above a signature; the blank is part of it.
    line("", "-- ");
    line("", from.plain);
    if (random_.Chance(0.5))
        line("", "http://" + from.address.substr(from.address.find('@') + 1) + "/");
    return lines;
}

// Writes the whole body and returns its line count for the Lines header. In a multipart body, size
// applies to the attachment alone and the text part comes on top: for 100000 bytes the text aims
// at 8192, and 1299 base64 lines of 77 bytes follow, 100023 in all.
size_t MessageGenerator::AppendBody(Charset charset, const Correspondent &from, bool multipart,
                                    size_t size, std::string &out) {
    if (!multipart) return AppendText(charset, from, size, out);
    size_t lines = 0;
    out += "This is a multi-part message in MIME format.\n\n--" + boundary_ + "\n";
    out += charset == kUtf8 ? "Content-Type: text/plain; charset=UTF-8\n"
                            : "Content-Type: text/plain; charset=ISO-8859-1\n";
    out += charset == kQuotedPrintable ? "Content-Transfer-Encoding: quoted-printable\n\n"
                                       : "Content-Transfer-Encoding: 8bit\n\n";
    // The 6 are the lines written just above: the notice, an empty line, the boundary, two part
    // headers and the empty line that ends them. They have to change together with those strings.
    lines += 6 + AppendText(charset, from, std::min<size_t>(size / 8, 8192), out);
    const char *const *type = kAttachmentTypes[random_.Below(Count(kAttachmentTypes))];
    // Each message has made at least its own Message-ID by now, so the number differs from one
    // message to the next.
    std::string name = "file" + std::to_string(counter_) + "." + type[1];
    out += "\n--" + boundary_ + "\nContent-Type: " + type[0] + ";\n name=\"" + name +
           "\"\nContent-Transfer-Encoding: base64\nContent-Disposition: attachment;\n filename=\"" +
           name + "\"\n\n";
    // The empty line, the boundary, five lines of part headers and the empty line after them.
    lines += 8;
    size_t start = out.size();
    while (out.size() - start < size) {
        out += base64_[random_.Below(base64_.size())];
        out += '\n';
        lines++;
    }
    out += "\n--" + boundary_ + "--\n";
    // The 2 are the empty line and the closing boundary, which ends in two more dashes.
    return lines + 2;
}

// Replaces the contents of head and body, so a caller can use the same two strings again for every
// message. The head is written first, since the size of the body depends on it.
void MessageGenerator::Mail(size_t size, bool multipart, std::string &head, std::string &body) {
    head.clear();
    body.clear();
    const Correspondent &from = Sender();
    const std::string &host = hosts_[random_.Below(hosts_.size())];
    const Correspondent &to = users_[random_.Below(users_.size())];
    head += "Return-Path: <" + from.address + ">\n";
    head += "Delivered-To: " + to.address + "\n";
    // Counts down, so the topmost Received line has the highest number and mail1 stands at the
    // bottom.
    for (size_t hops = random_.Between(2, 5); hops > 0; hops--) {
        char ip[32];
        std::snprintf(ip, sizeof ip, "192.0.2.%zu", random_.Between(1, 254));
        head += "Received: from mail" + std::to_string(hops) + "." + host + " (mail" +
                std::to_string(hops) + "." + host + " [" + ip +
                "])\n\tby mx.provider.example (Postfix) with ESMTPS id ";
        // The shift leaves 48 bits, which are exactly 12 hex digits.
        char id[24];
        std::snprintf(id, sizeof id, "%012llX",
                      static_cast<unsigned long long>(random_.Next() >> 16));
        head += id;
        head += "\n\tfor <" + to.address + ">; ";
        AppendDate(head);
        head += "\n";
    }
    if (random_.Chance(0.6)) {
        // The signature has the shape of a real one but holds random characters and verifies
        // nothing. 44 is the base64 length of a SHA-256 hash.
        head += "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=" + host +
                "; s=2024;\n\th=from:to:subject:date:message-id:mime-version:content-type;\n\tbh=" +
                base64_[random_.Below(base64_.size())].substr(0, 44) + ";\n\tb=";
        // Each piece ends with a fold, so the "AQAB" after the loop lands on a continuation line
        // and closes the header.
        for (int i = 0; i < 5; i++) head += base64_[random_.Below(base64_.size())] + "\n\t ";
        head += "AQAB\n";
    }
    head += "Message-ID: ";
    AppendMessageId(host, head);
    head += "\nDate: ";
    AppendDate(head);
    head += "\nFrom: " + from.name + " <" + from.address + ">\n";

    // 85 % of the mails have one recipient, 14 % have 2 to 20 more, and 1 % have 100 to 600 more.
    double spread = random_.Unit();
    if (spread < 0.85) {
        head += "To: " + to.name + " <" + to.address + ">\n";
    } else if (spread < 0.99) {
        // A few recipients, folded, and a copy.
        head += "To: " + to.name + " <" + to.address + ">";
        for (size_t n = random_.Between(2, 20); n > 0; n--) {
            const Correspondent &other = Sender();
            head += ",\n\t" + other.name + " <" + other.address + ">";
        }
        head += "\nCc: \"" + Sender().plain + "\" <" + Sender().address + ">\n";
    } else {
        // An announcement to hundreds of recipients in one line.
        head += "To: " + to.address;
        // With 600 addresses of about 25 bytes, separator included, this one line reaches some 15
        // KB.
        for (size_t n = random_.Between(100, 600); n > 0; n--) head += ", " + Sender().address;
        head += "\n";
    }
    head += "Subject: " + Subject() + "\n";
    if (random_.Chance(0.3)) {
        head += "In-Reply-To: ";
        AppendMessageId(host, head);
        head += "\n";
        AppendReferences(head);
    }
    // The charset is also the index into lines_ and longLines_, so its values have to run from 0
    // to kCharsets - 1.
    Charset charset = static_cast<Charset>(random_.Below(kCharsets));
    // Has to come before AppendBody(), which uses the boundary chosen here.
    AppendMimeHeaders(charset, multipart, head);
    head += "X-Mailer: " + std::string(kMailers[random_.Below(Count(kMailers))]) + "\n";
    if (random_.Chance(0.3))
        head +=
            "X-Spam-Status: No, score=-1.9 required=5.0 tests=BAYES_00,DKIM_SIGNED,DKIM_VALID autolearn=ham\n";
    head += "\n";
    // The body gets what the head has left of size. The test keeps the unsigned difference from
    // wrapping: a head of 1800 bytes for a size of 1024 asks for a body of 0, and the mail comes
    // out larger than size.
    AppendBody(charset, from, multipart, size > head.size() ? size - head.size() : 0, body);
}

// Works like Mail(), except that the head is finished only after the body, because the Lines
// header needs the body's line count. groups must not be empty, since crossposts are picked from
// it.
void MessageGenerator::Article(const std::string &group, const std::vector<std::string> &groups,
                               size_t size, bool multipart, std::string &head, std::string &body) {
    const Correspondent &from = Sender();
    const std::string &host = hosts_[random_.Below(hosts_.size())];
    Charset charset = static_cast<Charset>(random_.Below(kCharsets));
    head.clear();
    body.clear();
    // 3 to 40 relays of at most 25 bytes each, so a long path adds up to about 1000 bytes on a
    // single line.
    head += "Path: news.provider.example!";
    for (size_t hops = random_.Between(3, 40); hops > 0; hops--)
        head += "feed" + std::to_string(random_.Below(500)) + "." +
                hosts_[random_.Below(hosts_.size())] + "!";
    head += "not-for-mail\nFrom: " + from.name + " <" + from.address + ">\nNewsgroups: " + group;
    // About one article in eight is considered for crossposting. A draw that hits the article's
    // own group adds nothing, so that group is not listed twice.
    if (random_.Chance(0.12)) {
        for (size_t n = random_.Between(1, 3); n > 0; n--) {
            const std::string &other = groups[random_.Below(groups.size())];
            if (other != group) head += "," + other;
        }
    }
    head += "\nSubject: " + Subject() + "\nDate: ";
    AppendDate(head);
    head += "\nOrganization: " + std::string(kLastNames[random_.Below(Count(kLastNames))]) +
            " Online Services\nMessage-ID: ";
    AppendMessageId(host, head);
    head += "\n";
    if (random_.Chance(0.65)) AppendReferences(head);
    head += "NNTP-Posting-Host: dial-" + std::to_string(random_.Below(65536)) + "." + host + "\n";
    AppendMimeHeaders(charset, multipart, head);
    head += "X-Trace: news.provider.example " + base64_[random_.Below(base64_.size())] + " (" +
            std::to_string(random_.Below(1000000)) + ")\n";
    // Filler of the right form, not a picture: four folded base64 lines and a short last one.
    if (random_.Chance(0.05)) {
        head += "X-Face: ";
        for (int i = 0; i < 4; i++) head += base64_[random_.Below(base64_.size())] + "\n ";
        head += "AAAA\n";
    }
    head +=
        "Xref: news.provider.example " + group + ":" + std::to_string(random_.Below(900000)) + "\n";
    head += "User-Agent: " + std::string(kNewsAgents[random_.Below(Count(kNewsAgents))]) + "\n";
    // 20 bytes are kept for the Lines header and the empty line after it; "Lines: 12345" with its
    // two line ends takes 14.
    size_t lines = AppendBody(charset, from, multipart,
                              size > head.size() + 20 ? size - head.size() - 20 : 0, body);
    // The second line end is the empty line that closes the head, so no header can be added after
    // this.
    head += "Lines: " + std::to_string(lines) + "\n\n";
}

}  // namespace qv::bench
