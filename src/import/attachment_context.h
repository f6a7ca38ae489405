// attachment_context.h - AttachmentContext: how the attachments of one
// imported message are treated (AttachMail or AttachNews of its AREAS
// kind, junk, ignored text) and where they go.  The decoder sees only
// this, never the gateway's settings.

#pragma once

#include "frame/config_kinds.h"
#include "import/attachment_folder.h"

namespace qv {

struct GatewayConfig;

// Per message: how its attachments are treated and where they go.
struct AttachmentContext {
    AttachmentPlace place;
    AttachAction setting = AttachAction::Ignore;  // AttachMail or AttachNews of the AREAS kind
    bool junk = false;                            // a junk message keeps every attachment as text
    bool ignoredText = false;                     // no text is written: no announcements
    unsigned maxAttachments = 0;                  // MaxAttachments: the rest stays text; 0 none
    bool mimeText = false;                        // MimeText Plain: parts walked, text shown
    bool textUtf8 = false;                        // rendered text stays UTF-8 (it is transcoded)
};

// The context for a message of the given AREAS kind.  The context refers
// to the directories in `config`, which must outlive it.
// `untrustedSender`: SecureInbound is on and no Route password matched.
AttachmentContext MakeAttachmentContext(const GatewayConfig &config, bool news, bool junk,
                                        bool ignoredText, bool wrongRoutePassword,
                                        bool untrustedSender = false);

}  // namespace qv
