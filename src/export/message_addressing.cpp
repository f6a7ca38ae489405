// message_addressing.cpp - origin, aliases, charset, area and From rules.

#include "export/message_addressing.h"

#include "common/limits.h"
#include "common/text.h"

namespace qv {

// Corrects msg.origin in two steps. A MSGID with a nonzero zone and no text replaces the whole
// origin. Otherwise a MSGID of the same net and node only fills in a point or zone that is still
// 0: origin 2:5020/100 with a MSGID of 0:5020/100.7 becomes 2:5020/100.7.
void ApplyMsgIdOrigin(ExportMessage &msg) {
    if (msg.msgidRead && msg.msgid.text.empty() && msg.msgid.address.zone != 0)
        msg.origin = msg.msgid.address;
    if (msg.msgidRead && msg.msgid.address.net == msg.origin.net &&
        msg.msgid.address.node == msg.origin.node) {
        if (msg.origin.point == 0) msg.origin.point = msg.msgid.address.point;
        if (msg.origin.zone == 0) msg.origin.zone = msg.msgid.address.zone;
    }
    // Comes after the corrections above, so a message without a MSGID gets the origin in its final
    // form.
    if (!msg.msgidRead) msg.msgid.address = msg.origin;
    if (msg.msgid.serial == 0) msg.msgid.serial = msg.hash;
}

void ApplyAliases(const GatewayConfig &config, ExportMessage &msg) {
    // Entries are applied in order to the current value, so an address put in by one entry can
    // match the name of a later one. In uucpMode recipientAddress is left alone, but the
    // recipients list is still mapped.
    for (const AliasEntry &alias : config.Alias) {
        if (!msg.uucpMode && EqualsNoCase(msg.recipientAddress, alias.name))
            msg.recipientAddress = alias.email;
        for (RecipientEntry &r : msg.recipients)
            if (EqualsNoCase(r.address, alias.name)) r.address = alias.email;
    }
}

std::string MimeCharsetFor(const GatewayConfig &config, std::string_view chrs) {
    // An empty text is a prefix of every name and would pick the first usable entry, so it goes
    // straight to DefCharSet.
    if (!chrs.empty()) {
        for (const CharSetMapEntry &entry : config.CharSetMap) {
            if (entry.direction == MapDirection::Import) continue;
            // The CHRS text may be shorter than the configured name: "LATIN" picks an entry named
            // "LATIN-1", but not the other way round.
            if (StartsWithNoCase(entry.fidoName, chrs)) return CopyCut(entry.mimeName, kMaxText);
        }
    }
    return CopyCut(config.DefCharSet, kMaxText);
}

void ChooseCharset(const GatewayConfig &config, ExportMessage &msg) {
    msg.charset = MimeCharsetFor(config, msg.chrs);
}

bool ClassifyArea(const GatewayConfig &config, ExportListHooks &lists, ExportMessage &msg) {
    msg.isNews = false;
    // Netmail and the e-mail area are plain mail: they return before the newsgroup is cleared and
    // before any map or list is consulted.
    if (EqualsNoCase(msg.area, "NETMAIL") || EqualsNoCase(msg.area, config.EmailArea)) return true;
    msg.newsgroup.clear();
    // The group defaults to the area name in lower case. OwnOrgArea and JunkArea get no default,
    // so as news they need an AreaMap entry that names a group.
    if (!EqualsNoCase(msg.area, config.OwnOrgArea) && !EqualsNoCase(msg.area, config.JunkArea)) {
        for (char c : msg.area) msg.newsgroup.push_back(ToLowerAscii(c));
    }
    for (const AreaMapEntry &entry : config.AreaMap) {
        if (!EqualsNoCase(entry.area, msg.area)) continue;
        if (entry.direction == MapDirection::Import) return false;
        msg.newsgroup = entry.group;
        // The first entry for the area decides; later ones for the same area are not looked at.
        break;
    }
    msg.isNews = true;
    for (const MailingListEntry &entry : config.MailingList) {
        if (!EqualsNoCase(entry.area, msg.area)) continue;
        msg.recipientAddress = CopyCut(entry.address, kMaxText);
        // A fromAddress set here makes ChooseFromAddress skip AddrMap and MapFidoOrg.
        if (!entry.address2.empty()) msg.fromAddress = CopyCut(entry.address2, kMaxText);
        msg.recipients.clear();
        msg.mailingListArea = true;
        msg.isNews = false;
        break;
    }
    // Asked even when a MailingList entry matched, so both mailingListArea and listIndex can be
    // set.
    int list = lists.ListForArea(msg.area);
    if (list >= 0) {
        msg.listIndex = list;
        msg.isNews = false;
    }
    return !(msg.isNews && msg.newsgroup.empty());
}

void ChooseFromAddress(const GatewayConfig &config, std::string_view fromName,
                       ExportMessage &msg) {
    if (msg.fromAddress.empty()) {
        // The first AddrMap entry supplies the default, which stays when nothing below gives a
        // better address.
        if (!config.AddrMap.empty()) msg.fromAddress = config.AddrMap.front().email;
        const AddrMapEntry *found = nullptr;
        for (const AddrMapEntry &entry : config.AddrMap) {
            if (entry.fido == msg.origin) {
                found = &entry;
                break;
            }
        }
        // Names are tried only when no entry has the exact origin, so an address match wins over a
        // name match wherever the two stand in AddrMap.
        for (const AddrMapEntry &entry : config.AddrMap) {
            if (found) break;
            if (!entry.name.empty() && EqualsNoCase(entry.name, fromName)) found = &entry;
        }
        if (found) {
            // An entry with an empty email keeps the default from the first entry, yet its replyTo
            // still counts.
            if (!found->email.empty()) msg.fromAddress = found->email;
            if (!found->replyTo.empty()) msg.replyTo = found->replyTo;
        } else if (config.MapFidoOrg) {
            std::string domain = FidoDomainForZone(config.FidoDomain, msg.origin.zone);
            // The domain setting has three forms: with "@" it is the complete address, with a
            // leading "#" the rest goes through FormatFtnDomain with the origin, and otherwise it
            // is used as it stands. In the last two the sender's name goes before the "@", "Sys
            // Op" becoming "Sys.Op".
            if (domain.find('@') != std::string::npos) {
                msg.fromAddress = domain;
            } else {
                std::string local(fromName);
                for (char &c : local)
                    if (c == ' ') c = '.';
                msg.fromAddress =
                    local + "@" +
                    (domain.starts_with("#") ? FormatFtnDomain(msg.origin, domain.substr(1))
                                             : domain);
            }
        }
        msg.fromAddress = CopyCut(msg.fromAddress, kMaxText);
    }
    msg.fromComment = CopyCut(fromName, kMaxText);
    // Must follow the choice and cutting of fromAddress, since that is the fallback.
    if (msg.replyTo.empty()) msg.replyTo = msg.fromAddress;
}

}  // namespace qv
