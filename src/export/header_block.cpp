// header_block.cpp - the header lines of an exported message.

#include "export/header_block.h"

#include "common/calendar.h"
#include "common/text.h"
#include "export/write_attachments.h"
#include "frame/mail_bundle_name.h"
#include "frame/product_name.h"

namespace qv {

std::string HeaderValue(std::string_view text) {
    std::string out(text);
    for (char &c : out) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) c = ' ';
    }
    return out;
}

std::string ExportSubject(const ExportContext &ctx, const FidoMessageInfo &info) {
    if (ctx.target == ExportTarget::Route && info.fileAttached && !ctx.route.subject.empty()) {
        std::string_view subject = info.subject;
        size_t pos = 0;
        while (pos < subject.size()) {
            while (pos < subject.size() && subject[pos] == ' ') pos++;
            size_t start = pos;
            while (pos < subject.size() && subject[pos] != ' ') pos++;
            if (pos > start && IsMailBundleName(subject.substr(start, pos - start)))
                return ctx.route.subject;
        }
    }
    return info.subject;
}

namespace {

class HeaderWriter {
  public:
    explicit HeaderWriter(std::FILE *out) : out_(out) {}
    void Raw(std::string_view text) {
        ok_ = ok_ && std::fwrite(text.data(), 1, text.size(), out_) == text.size();
    }
    void Value(std::string_view text) { Raw(HeaderValue(text)); }
    // "Name: value\n"
    void Line(std::string_view name, std::string_view value) {
        Raw(name);
        Value(value);
        Raw("\n");
    }
    bool Ok() const { return ok_; }

  private:
    std::FILE *out_;
    bool ok_ = true;
};

// The entries of one kind, the first without separator unless `first`
// says otherwise: ",\n    " before every third, else ", ".
void RecipientList(HeaderWriter &w, const ExportMessage &msg, RecipientKind kind,
                   bool separatorFirst) {
    size_t written = 0;
    for (const RecipientEntry &r : msg.recipients) {
        if (r.kind != kind) continue;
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
            w.Value(info.toName);
            w.Raw(")");
        }
    }
    RecipientList(w, msg, RecipientKind::To, !msg.uucpMode);
    w.Raw("\n");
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
    bool listMailing = msg.listIndex >= 0;
    ListMailingInfo list;
    if (listMailing) list = ctx.lists.Info(msg.listIndex);
    HeaderWriter w(out);
    if (listMailing) {
        w.Raw("");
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
    w.Value(info.fromName);
    w.Raw(")\n");
    if (!listMailing && !EqualsNoCase(msg.replyTo, msg.fromAddress)) {
        w.Raw("Reply-to: ");
        w.Value(msg.replyTo);
        w.Raw(" (");
        w.Value(msg.fromComment);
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
    w.Line("Subject: ", ExportSubject(ctx, info));
    DateHeader(w, ctx, msg.date);
    w.Raw("Message-ID: ");
    w.Raw(FormatMessageId(msg.msgid.text, msg.msgid.serial, msg.msgid.address, ctx.idOptions));
    w.Raw("\n");
    if (msg.reply.serial != 0 || !msg.reply.text.empty()) {
        w.Raw(msg.isNews ? "References: " : "In-Reply-To: ");
        w.Raw(FormatMessageId(msg.reply.text, msg.reply.serial, msg.reply.address, ctx.idOptions));
        w.Raw("\n");
    }
    if (!config.Organization.empty()) w.Line("Organization: ", config.Organization);
    if ((msg.isNews || listMailing || msg.mailingListArea) && !info.toName.empty())
        w.Line("X-Comment-To: ", info.toName);
    if (!msg.isNews && ctx.target == ExportTarget::Route && !ctx.route.password.empty())
        w.Line("X-MailPassword: ", ctx.route.password);
    w.Raw(listMailing ? "X-MailServer: " : "X-MailConverter: ");
    w.Raw(GatewayProductName());
    w.Raw("\nMime-version: 1.0\n");
    if (info.fileAttached) {
        w.Raw(std::string("Content-Type: multipart/mixed; boundary=\"") + kMimeBoundary +
              "\"\n\n--" + kMimeBoundary + "\n");
    }
    w.Raw("Content-Type: text/plain; charset=");
    w.Value(msg.charset);
    w.Raw("\nContent-Transfer-Encoding: ");
    w.Raw(!eightBit ? "7bit\n" : config.UseQP ? "quoted-printable\n" : "8bit\n");
    w.Raw("\n");
    return w.Ok();
}

}  // namespace qv
