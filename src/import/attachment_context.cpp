// attachment_context.cpp - the attachment context of a message from the
// gateway's settings.

#include "import/attachment_context.h"

#include "frame/gateway_config.h"
#include "frame/mail_bundle_name.h"

namespace qv {

// Translates the gateway's settings and the facts known about one message into the context that
// the decoder works from, without deciding anything about a single attachment yet.
AttachmentContext MakeAttachmentContext(const GatewayConfig &config, bool news, bool junk,
                                        bool ignoredText, bool wrongRoutePassword,
                                        bool untrustedSender) {
    AttachmentContext context;
    context.place.news = news;
    context.place.decodeAll = config.DecodeAll;
    context.place.wrongRoutePassword = wrongRoutePassword;
    context.place.untrustedSender = untrustedSender;
    context.place.decodeDir = config.DecodeDir;
    context.place.inboundDir = config.InboundDir;
    context.place.isMailBundleName = IsMailBundleName;
    context.setting = news ? config.AttachNews : config.AttachMail;
    context.junk = junk;
    context.ignoredText = ignoredText;
    context.maxAttachments = config.MaxAttachments;
    context.mimeText = config.MimeText == MimeTextKind::Plain;
    // `textUtf8` keeps its default of false here; the decoder's SetTextUtf8 can switch it on in
    // its own copy once a pass is running.
    return context;
}

}  // namespace qv
