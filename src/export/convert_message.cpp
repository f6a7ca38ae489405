// convert_message.cpp - the conversion of one Fidonet message.

#include "export/convert_message.h"

#include <ctime>

#include "common/limits.h"
#include "common/text.h"
#include "export/body_conversion.h"
#include "export/header_block.h"
#include "export/header_scan.h"
#include "export/message_addressing.h"
#include "export/write_attachments.h"
#include "frame/gateway_log.h"
#include "ftn/packet_writer.h"

namespace qv {

namespace {

// Turns one queued message into one entry of a mail or news reply file, reading its text twice.
// ConvertMessage resets the shared ExportMessage, lets the header scan and the address, charset
// and area steps fill it, then scans the body for text and eight-bit characters. The second pass,
// in the callback given to AppendReplyMessage, goes back to bodyStart and writes header, body and
// attachments. RecordSent and the counters run only after that write succeeds. The early exits
// call SkipText so that the caller finds the stream past this text.
void ResetMessage(ExportContext &ctx, const FidoMessageInfo &info, ExportMessage &msg) {
    std::tm now = LocalNow();
    msg = ExportMessage{};
    msg.date = ParseMessageDate(info.date, now);
    msg.origin = info.origin;
    msg.msgid.address = info.origin;
    msg.reply.address = FtnAddress{};
    msg.area = "NETMAIL";
    msg.hash = static_cast<uint32_t>(std::time(nullptr));
    // Case does not matter, so "uucp" sets the mode too, but a Route's mail never does: its
    // recipient is the Route's e-mail address whatever toName holds.
    msg.uucpMode = ctx.target == ExportTarget::Own && EqualsNoCase(info.toName, "UUCP");
    msg.recipientAddress = ctx.target == ExportTarget::Route ? ctx.route.email
                                                             : CopyCut(info.toName, kMaxText);
}

// A file-attach message carries files when the attachment list holds an
// entry it may send: any for a Route, no packet for the gateway itself.
bool CarriesAttachments(const ExportContext &ctx, const FidoMessageInfo &info,
                        bool useAttachList) {
    if (!info.fileAttached || !useAttachList) return false;
    for (const AttachEntry &e : ctx.attachList) {
        if (ctx.target == ExportTarget::Route) return true;
        if (e.state != AttachState::PacketPending) return true;
    }
    return false;
}

void Warnings(ExportContext &ctx, const FidoMessageInfo &info, const ExportMessage &msg) {
    const FtnAddress &o = msg.origin;
    const char *name = info.fromName.c_str();
    if (msg.recipientLimitHit)
        logprintf(ctx.run.log, "! To/Copy-limit exceeded in msg from %hu:%hu/%hu.%hu (%s)\n",
                  o.zone, o.net, o.node, o.point, name);
    if (msg.newsgroupLimitHit)
        logprintf(ctx.run.log, "! XPost-limit exceeded in msg from %hu:%hu/%hu.%hu (%s)\n",
                  o.zone, o.net, o.node, o.point, name);
    if (msg.uucpMode && msg.recipients.empty())
        logprintf(ctx.run.log, "! No To-address specified in msg from %hu:%hu/%hu.%hu (%s)\n",
                  o.zone, o.net, o.node, o.point, name);
}

void VerboseLine(ExportContext &ctx, const FidoMessageInfo &info, const ExportMessage &msg) {
    std::fputs("\r", stderr);
    const FtnAddress &o = msg.origin;
    std::string to;
    if (msg.listIndex >= 0) {
        to = ctx.lists.Info(msg.listIndex).name;
    } else if (msg.isNews) {
        to = msg.newsgroup + " newsgroup";
        if (!msg.newsgroups.empty()) to += " et al.";
    } else {
        to = msg.recipientAddress;
        // In uucpMode recipientAddress is a copy of recipients[0], so one entry is no further
        // recipient and two are. Otherwise the list is separate from recipientAddress and a single
        // entry already earns the "et al.".
        if (msg.recipients.size() > (msg.uucpMode ? 1u : 0u)) to += " et al.";
    }
    logprintf(ctx.run.log, "- from %hu:%hu/%hu.%hu (%s) to %s\n", o.zone, o.net, o.node, o.point,
              info.fromName.c_str(), to.c_str());
}

// The rest of the text is read up to its terminating NUL.
void SkipText(FidoStream &stream) {
    // End also comes back when the data runs out, so a text without its NUL still ends the loop.
    while (SkipTextLine(stream) != TextLine::End) {
    }
}

void RecordSent(ExportContext &ctx, const AttachmentOutcome &outcome) {
    // The outcome holds indexes into attachList, so the list must keep its order between the write
    // and this call.
    for (size_t index : outcome.sentEntries) ctx.attachList[index].state = AttachState::Done;
    for (const SentFile &file : outcome.files) {
        // Nothing is removed or cut here: the ledger acts once the messages are announced. The
        // truncate action captures its own copy of the path because the outcome is gone by the
        // time it runs. Files with another action are left alone.
        if (file.action == AfterSend::Delete)
            ctx.ledger.RemoveWhenSettled(file.path);
        else if (file.action == AfterSend::Truncate)
            ctx.ledger.Add(SettlePhase::Remove, [path = file.path] { TruncateSentFile(path); });
    }
}

}  // namespace

ConvertResult ConvertMessage(ExportContext &ctx, FidoStream &stream, const FidoMessageInfo &info,
                             bool useAttachList) {
    const GatewayConfig &config = ctx.config;
    ExportMessage &msg = *ctx.message;
    ResetMessage(ctx, info, msg);
    HeaderScanOptions scan{ctx.target == ExportTarget::Own, config.ExportMaxTo,
                           config.ExportMaxXPost};
    ScanMessageHeader(stream, scan, msg);
    ApplyMsgIdOrigin(msg);
    ApplyAliases(config, msg);
    // The charset must be chosen before Prepare, which reads msg.charset as the label for a
    // message with a CHRS text and may then replace it.
    ChooseCharset(config, msg);
    ctx.charsets.Prepare(msg);
    if (!ClassifyArea(config, ctx.lists, msg)) {
        SkipText(stream);
        return ConvertResult::Skipped;
    }
    ChooseFromAddress(config, info.fromName, msg);
    const BodyTranscode *transcode = ctx.charsets.Body();
    // The header block and the choice of quoted-printable both depend on body.eightBit, so the
    // body is scanned before anything is written.
    BodyScan body = ScanBody(stream, config.LineWidth, transcode);
    // A message without text is still written when it has files to carry.
    if (!body.hasText && !CarriesAttachments(ctx, info, useAttachList)) {
        SkipText(stream);
        return ConvertResult::Skipped;
    }
    Warnings(ctx, info, msg);
    // Until here recipientAddress holds the toName "UUCP". The first listed recipient takes its
    // place; with an empty list it stays, and Warnings has reported that.
    if (msg.uucpMode && !msg.recipients.empty()) msg.recipientAddress = msg.recipients[0].address;

    ReplyKind kind = msg.isNews ? ReplyKind::News : ReplyKind::Mail;
    AttachmentOutcome outcome;
    BodyOptions bodyOptions{config.LineWidth, body.eightBit && config.UseQP, transcode};
    // Stays false if AppendReplyMessage gives up before it calls the callback, in which case the
    // stream still stands where the body scan left it.
    bool textRead = false;
    bool written = AppendReplyMessage(ctx.run, kind, [&](std::FILE *out) {
        stream.Seek(msg.bodyStart);
        bool ok = WriteHeaderBlock(ctx, info, msg, body.eightBit, out) &&
                  ConvertBody(stream, out, bodyOptions);
        textRead = true;
        // The closing boundary ends the MIME multipart, so it follows the last attachment, and it
        // is written even when WriteAttachments had no file to send.
        if (ok && info.fileAttached) {
            ok = WriteAttachments(ctx, out, info.subject, useAttachList, msg.kill, msg.truncate,
                                  outcome) &&
                 std::fprintf(out, "\n--%s--\n", kMimeBoundary) > 0;
        }
        return ok;
    });
    if (!textRead || !written) {
        // Wherever the writer stopped, the stream goes to the text's end.
        stream.Seek(msg.bodyStart);
        SkipText(stream);
    }
    // Returning before RecordSent leaves the attachment entries unmarked and hands none of their
    // files to the ledger.
    if (!written) {
        const FtnAddress &o = msg.origin;
        logprintf(ctx.run.log, "! Error writing %s: msg from %hu:%hu/%hu.%hu (%s) stays queued\n",
                  ctx.run.Reply(kind).fileName.c_str(), o.zone, o.net, o.node, o.point,
                  info.fromName.c_str());
        ctx.run.leftovers.Note();
        return ConvertResult::Failed;
    }
    RecordSent(ctx, outcome);
    ctx.counters.messages++;
    if (msg.isNews)
        ctx.counters.news++;
    else
        ctx.counters.mail++;
    // Lists overlap the other two counts: one list mailing sent as mail raises messages, mail and
    // lists by 1 each, while mail plus news equals messages.
    if (msg.listIndex >= 0) ctx.counters.lists++;
    if (ctx.run.options.verbose) VerboseLine(ctx, info, msg);
    return ConvertResult::Written;
}

}  // namespace qv
