// header_block.cpp - the header lines of an exported message.

#include "export/header_block.h"

#include "common/calendar.h"
#include "common/text.h"
#include "export/write_attachments.h"
#include "frame/mail_bundle_name.h"
#include "frame/product_name.h"

namespace qv {

// Writes the header lines of one message in a fixed order, choosing them by three cases: a list
// mailing, a news article or plain mail. WriteHeaderBlock passes nearly all text through one
// HeaderWriter, which remembers the first write failure and the current output column. The column
// matters because encoded words are folded by where they start, so text written in front of a name
// or subject has to go through the same writer. RouteSubjectApplies decides whether the Subject
// comes from the settings or from the message.
bool RouteSubjectApplies(const ExportContext &ctx, const FidoMessageInfo &info) {
    if (ctx.target != ExportTarget::Route || !info.fileAttached || ctx.route.subject.empty())
        return false;
    std::string_view subject = info.subject;
    size_t pos = 0;
    while (pos < subject.size()) {
        while (pos < subject.size() && subject[pos] == ' ') pos++;
        size_t start = pos;
        while (pos < subject.size() && subject[pos] != ' ') pos++;
        // One matching word is enough. Blanks at the end of the subject leave an empty word, which
        // is not tested.
        if (pos > start && IsMailBundleName(subject.substr(start, pos - start))) return true;
    }
    return false;
}

namespace {

// Writes the header lines and keeps the column the next character stands
// in, for the folding of encoded words.
class HeaderWriter {
  public:
    HeaderWriter(std::FILE *out, ExportCharsets &charsets) : out_(out), charsets_(charsets) {}
    void Raw(std::string_view text) {
        // After the first failed write nothing more is written, and the failure stays on record
        // for Ok().
        ok_ = ok_ && std::fwrite(text.data(), 1, text.size(), out_) == text.size();
        size_t lineEnd = text.rfind('\n');
        // Only what follows the last line feed counts: ",\n    " is six characters with its line
        // feed at index 1, so the column becomes 4. Without a line feed the length is added.
        column_ = lineEnd == std::string_view::npos ? column_ + text.size()
                                                    : text.size() - lineEnd - 1;
    }
    void Value(std::string_view text) { Raw(HeaderValue(text)); }
    // A name or subject from the message, or a text from the settings:
    // encoded words where the message's charsets ask for them.
    void Text(std::string_view text) { Encoded(text, false); }
    void SettingsText(std::string_view text) { Encoded(text, true); }
    // "Name: value\n"
    void Line(std::string_view name, std::string_view value) {
        Raw(name);
        Value(value);
        Raw("\n");
    }
    bool Ok() const { return ok_; }

  private:
    void Encoded(std::string_view text, bool settings) {
        std::string value = HeaderValue(text);
        // The charset calls append to this buffer, so the previous value must go first.
        encoded_.clear();
        size_t column = settings ? charsets_.AppendSettingsText(value, column_, encoded_)
                                 : charsets_.AppendMessageText(value, column_, encoded_);
        Raw(encoded_);
        // Raw has just advanced the column by the bytes written; the column the charset call
        // returned takes precedence.
        column_ = column;
    }

    std::FILE *out_;
    ExportCharsets &charsets_;
    bool ok_ = true;
    size_t column_ = 0;
    std::string encoded_;
};

// The entries of one kind, the first without separator unless `first`
// says otherwise: ",\n    " before every third, else ", ".
void RecipientList(HeaderWriter &w, const ExportMessage &msg, RecipientKind kind,
                   bool separatorFirst) {
    size_t written = 0;
    for (const RecipientEntry &r : msg.recipients) {
        if (r.kind != kind) continue;
        // Five entries without a leading separator come out as "a, b, c,", then "d, e" on a
        // continuation line. With separatorFirst the first entry already starts such a line, as
        // `written` is 0. The four blanks are what makes the next line part of the same header.
        if (written > 0 || separatorFirst) w.Raw(written % 3 == 0 ? ",\n    " : ", ");
        w.Value(r.address);
        written++;
    }
}

bool HasKind(const ExportMessage &msg, RecipientKind kind) {
    for (const RecipientEntry &r : msg.recipients)
        if (r.kind == kind) return true;
    return false;
}

void AddressHeaders(HeaderWriter &w, const ExportContext &ctx, const FidoMessageInfo &info,
                    const ExportMessage &msg) {
    w.Raw("To: ");
    if (!msg.uucpMode) {
        w.Value(msg.recipientAddress);
        if (ctx.target == ExportTarget::Route && !info.toName.empty()) {
            w.Raw(" (");
            w.Text(info.toName);
            w.Raw(")");
        }
    }
    // Outside UUCP mode the recipient address already stands on the line, so the list has to begin
    // with a separator.
    RecipientList(w, msg, RecipientKind::To, !msg.uucpMode);
    w.Raw("\n");
    // The name is written only when an entry of this kind exists; otherwise the header would stand
    // there without a value.
    if (HasKind(msg, RecipientKind::Cc)) {
        w.Raw("Cc: ");
        RecipientList(w, msg, RecipientKind::Cc, false);
        w.Raw("\n");
    }
    if (HasKind(msg, RecipientKind::Bcc)) {
        w.Raw("Bcc: ");
        RecipientList(w, msg, RecipientKind::Bcc, false);
        w.Raw("\n");
    }
}

void DateHeader(HeaderWriter &w, const ExportContext &ctx, const MessageDate &d) {
    // MessageDate counts months from 0 and DayOfWeek is given them from 1: June is stored as 5 and
    // passed as 6, while kMonthNames takes the 5 as it is. A negative result falls back to the
    // first day name, which keeps the table index valid.
    int dow = DayOfWeek(d.year, d.month + 1, d.day);
    char line[96];
    std::snprintf(line, sizeof line, "Date: %s, %02d %-3s %04d %02d:%02d:%02d",
                  kDayNames[dow < 0 ? 0 : dow], d.day, kMonthNames[d.month % 12], d.year, d.hour,
                  d.minute, d.second);
    w.Raw(line);
    if (!ctx.config.TimeZone.empty()) {
        w.Raw(" ");
        w.Value(ctx.config.TimeZone);
    }
    w.Raw("\n");
}

}  // namespace

bool WriteHeaderBlock(ExportContext &ctx, const FidoMessageInfo &info, const ExportMessage &msg,
                      bool eightBit, std::FILE *out) {
    const GatewayConfig &config = ctx.config;
    // A negative index means no list mailing. A list mailing goes before news in the choice of the
    // recipient headers.
    bool listMailing = msg.listIndex >= 0;
    ListMailingInfo list;
    if (listMailing) list = ctx.lists.Info(msg.listIndex);
    HeaderWriter w(out, ctx.charsets);
    if (listMailing) {
        w.Raw("");
        // The members go straight to `out`, past the HeaderWriter, so a failure here is returned
        // at once and would not show in Ok().
        if (!w.Ok() || !ctx.lists.WriteMembers(msg.listIndex, out)) return false;
    } else if (msg.isNews) {
        w.Raw("Newsgroups: ");
        w.Value(msg.newsgroup);
        for (const std::string &group : msg.newsgroups) {
            w.Raw(",");
            w.Value(group);
        }
        w.Raw("\n");
    } else {
        AddressHeaders(w, ctx, info, msg);
    }
    w.Raw("From: ");
    if (msg.isNews) w.Value(config.NoSpamText);
    w.Value(msg.fromAddress);
    w.Raw(" (");
    w.Text(info.fromName);
    w.Raw(")\n");
    // A reply address that differs from the sender only in case adds nothing and is left out. A
    // list mailing gets the list's own address as Reply-to below.
    if (!listMailing && !EqualsNoCase(msg.replyTo, msg.fromAddress)) {
        w.Raw("Reply-to: ");
        w.Value(msg.replyTo);
        w.Raw(" (");
        w.Text(msg.fromComment);
        w.Raw(")\n");
    }
    if (listMailing) {
        w.Line("Reply-to: ", list.address);
        w.Line("Sender: ", list.address);
        if (!list.keeperAddress.empty()) {
            w.Line("Errors-To: ", list.keeperAddress);
            w.Line("Return-Path: ", list.keeperAddress);
        }
    }
    w.Raw("Subject: ");
    // The two texts go through different charset calls, since one comes from the settings and the
    // other from the message.
    if (RouteSubjectApplies(ctx, info))
        w.SettingsText(ctx.route.subject);
    else
        w.Text(info.subject);
    w.Raw("\n");
    DateHeader(w, ctx, msg.date);
    w.Raw("Message-ID: ");
    w.Raw(FormatMessageId(msg.msgid.text, msg.msgid.serial, msg.msgid.address, ctx.idOptions));
    w.Raw("\n");
    // Either a serial or a text is enough to show that the message is a reply.
    if (msg.reply.serial != 0 || !msg.reply.text.empty()) {
        w.Raw(msg.isNews ? "References: " : "In-Reply-To: ");
        w.Raw(FormatMessageId(msg.reply.text, msg.reply.serial, msg.reply.address, ctx.idOptions));
        w.Raw("\n");
    }
    if (!config.Organization.empty()) {
        w.Raw("Organization: ");
        w.SettingsText(config.Organization);
        w.Raw("\n");
    }
    if ((msg.isNews || listMailing || msg.mailingListArea) && !info.toName.empty()) {
        w.Raw("X-Comment-To: ");
        w.Text(info.toName);
        w.Raw("\n");
    }
    if (!msg.isNews && ctx.target == ExportTarget::Route && !ctx.route.password.empty())
        w.Line("X-MailPassword: ", ctx.route.password);
    w.Raw(listMailing ? "X-MailServer: " : "X-MailConverter: ");
    w.Raw(GatewayProductName());
    w.Raw("\nMime-version: 1.0\n");
    if (info.fileAttached) {
        // The empty line ends the message's own headers and the boundary opens the first part, so
        // the text/plain lines below become that part's headers. Without an attachment they belong
        // to the message itself.
        w.Raw(std::string("Content-Type: multipart/mixed; boundary=\"") + kMimeBoundary +
              "\"\n\n--" + kMimeBoundary + "\n");
    }
    w.Raw("Content-Type: text/plain; charset=");
    w.Value(msg.charset);
    w.Raw("\nContent-Transfer-Encoding: ");
    // UseQP matters only for eight-bit text: without eightBit the answer is 7bit even when UseQP
    // is set.
    w.Raw(!eightBit ? "7bit\n" : config.UseQP ? "quoted-printable\n" : "8bit\n");
    w.Raw("\n");
    return w.Ok();
}

}  // namespace qv
