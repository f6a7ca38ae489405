// config_settings.cpp - the single-value keywords: syntax, limits, the
// value stored and the warnings of each.

#include <cstdint>

#include "common/config_line.h"
#include "common/config_values.h"
#include "common/limits.h"
#include "common/text.h"
#include "frame/config_keywords.h"
#include "frame/config_parsers.h"
#include "frame/frame_limits.h"
#include "ftn/fido_charset.h"

namespace qv {

namespace {

using Line = ConfigLine;
using Text = std::string_view;

// Settings of one kind, by member: Yes/No, text with a limit, directory.
template <bool GatewayConfig::*kMember>
void YesNoKeyword(Line &line, Text text) {
    // The returned value is not needed, since the member itself is the destination; an invalid
    // text therefore stores No.
    ReadYesNo(line, text, line.config.*kMember);
}

// The text is cut to kLimit without a warning, and kUpper is for values kept in upper case, such
// as area names. An empty text clears the setting.
template <std::string GatewayConfig::*kMember, size_t kLimit, bool kUpper = false>
void TextKeyword(Line &line, Text text) {
    std::string value = CopyCut(text, kLimit);
    line.config.*kMember = kUpper ? ToUpperAscii(value) : value;
}

template <std::string GatewayConfig::*kMember>
void DirectoryKeyword(Line &line, Text text) {
    ReadDirectory(text, line.config.*kMember);
}

template <uint16_t GatewayConfig::*kMember>
void Number16Keyword(Line &line, Text text) {
    ReadNumber(line, text, line.config.*kMember);
}

// The position of each word is cast straight to JunkActionKind, so the order must follow the enum:
// "move" is at index 2, which is Move.
const char *const kActionWords[] = {"ignore", "kill", "move", "junk"};
// Same rule with AttachAction: "decode" is at index 1, which is Decode.
const char *const kAttachWords[] = {"ignore", "decode", "kill"};

// The gateway's own address must be read whole: an address that does not
// parse counts as not given (zone 0), so the run ends with the usual error
// instead of writing packets from a wrong address.
void FidoAddr(Line &line, Text text) {
    if (!ParseWholeFtnAddress(text, line.config.FidoAddr)) line.Warn("invalid FTN address");
}

void HeaderInfo(Line &line, Text text) {
    WordSplit split = SplitFirstWord(text);
    // A missing or unknown first word leaves both HeaderInfo members unchanged. An invalid Yes/No
    // after a valid one does not: it warns and then counts as No.
    if (split.rest.empty()) return line.Warn("HeaderInfo misses parameter");
    int field = WordIndex(split.word, {"Name", "Email"});
    if (field < 0) return line.Warn("HeaderInfo has invalid parameter");
    bool yes = false;
    ReadYesNo(line, split.rest, yes);
    line.config.HeaderInfoField = static_cast<uint8_t>(field);
    // "Name Yes" stores 1 and "Email Yes" stores 0, while No stores 2 for either; the field itself
    // is kept separately as 0 for Name and 1 for Email.
    line.config.HeaderInfoLines = yes ? (field == 0 ? 1 : 0) : 2;
}

// A charset that iconv does not know, or that cannot carry Fidonet text,
// leaves the setting as it was.
void FidoCharSet(Line &line, Text text) {
    std::string name = CopyCut(text, kMaxText);
    // An empty name skips the check and is stored, so a later line without a value takes back an
    // earlier charset.
    if (!name.empty() && !CheckFidoCharsetName(line, name)) return;
    line.config.FidoCharSet = name;
}

void ImportLimit(Line &line, Text text) {
    uint32_t &limit = line.config.ImportLimit;
    ReadNumber(line, text, limit);
    // 0 passes without a warning, as does 1024 and above. A value between is not raised to the
    // nearest allowed one: 500 becomes 2048.
    if (limit >= 1 && limit <= 1023) {
        line.Warn("limit too small");
        limit = 2048;
    }
}

void MaxPKTSize(Line &line, Text text) {
    uint32_t &size = line.config.MaxPKTSize;
    ReadNumber(line, text, size);
    // 0 is let through here as well; 1, 2 and 3 become 4.
    if (size >= 1 && size <= 3) {
        line.Warn("limit too small");
        size = 4;
    }
}

void LineWidth(Line &line, Text text) {
    uint16_t &width = line.config.LineWidth;
    ReadNumber(line, text, width);
    // There is no exception for 0, so a text that is no number warns twice, first as invalid and
    // then as too small, and ends up as 20. Widths from 20 to 199 are kept.
    if (width < 20) {
        line.Warn("line width too small");
        width = 20;
    } else if (width > 199) {
        line.Warn("line width too large");
        width = 199;
    }
}

// Shared by OwnOrgAction and JunkAction. An unknown word warns and gives Ignore, which replaces
// whatever an earlier line had set.
JunkActionKind Action(Line &line, Text text) {
    int index = WordIndex(text, kActionWords);
    if (index < 0) line.Warn("invalid action");
    return static_cast<JunkActionKind>(index < 0 ? 0 : index);
}

void OwnOrgAction(Line &line, Text text) { line.config.OwnOrgAction = Action(line, text); }
void JunkAction(Line &line, Text text) { line.config.JunkAction = Action(line, text); }

void JunkCategory(Line &line, Text text) {
    int index = WordIndex(text, {"Email", "News", "All", "None"});
    // Unlike an unknown action, an unknown category keeps the previous setting.
    if (index < 0) return line.Warn("invalid category");
    line.config.JunkCategory = static_cast<JunkCategoryKind>(index);
}

void EmailArea(Line &line, Text text) {
    // An empty value selects the default area name and does not clear the setting.
    line.config.EmailArea = text.empty() ? "NETMAIL" : ToUpperAscii(CopyCut(text, kMaxText));
}

// Takes a value and an optional category. Without a category, or with "All", the three members are
// set together; otherwise just the named one changes, so "Yes" followed by a line "No News" leaves
// Email and List at Yes.
void StripKludges(Line &line, Text text) {
    WordSplit split = SplitFirstWord(text);
    int index = WordIndex(split.word, {"No", "Yes", "Some"});
    if (index < 0) {
        line.Warn("unknown StripKludges setting");
        // An unknown value is applied as No to the chosen category, whereas an unknown category
        // changes nothing.
        index = 0;
    }
    auto value = static_cast<StripKludgesKind>(index);
    GatewayConfig &config = line.config;
    if (split.rest.empty() || EqualsNoCase(split.rest, "All")) {
        config.StripKludgesEmail = config.StripKludgesNews = config.StripKludgesList = value;
    } else if (EqualsNoCase(split.rest, "Email")) {
        config.StripKludgesEmail = value;
    } else if (EqualsNoCase(split.rest, "News")) {
        config.StripKludgesNews = value;
    } else if (EqualsNoCase(split.rest, "List")) {
        config.StripKludgesList = value;
    } else {
        line.Warn("unknown StripKludges category");
    }
}

void KillOrigin(Line &line, Text text) {
    int index = WordIndex(text, {"No", "Yes", "Email"});
    // The early return keeps the earlier setting, and it also keeps -1 from being cast to the
    // enum.
    if (index < 0) return line.Warn("invalid KillOrigin parameter");
    line.config.KillOrigin = static_cast<KillOriginKind>(index);
}

void LogFile(Line &line, Text text) {
    // An empty name means no log, not the program's directory.
    line.config.LogFile =
        text.empty() ? std::string()
                     : PathInProgramDir(CopyCut(text, kMaxPath), line.reader.programDir, kMaxPath);
}

void MailerType(Line &line, Text text) {
    int index = WordIndex(text, {"ArcMail", "Binkley"});
    if (index < 0) line.Warn("invalid mailer type");
    // The enum has None at 0, so the index moves up by one: "ArcMail" 0 becomes 1, "Binkley" 1
    // becomes 2, and an unknown word, -1, becomes None.
    line.config.MailerType = static_cast<MailerKind>(index + 1);
}

void DecodeDir(Line &line, Text text) {
    // Reset first, so that a repeated DecodeDir line without ALL does not inherit the flag from
    // the one before.
    line.config.DecodeAll = false;
    // The first blank ends the directory, so its name cannot contain one. "in ALL" gives the
    // directory "in" with DecodeAll set; "in some" warns but still stores "in".
    size_t blank = text.find(' ');
    if (blank != Text::npos) {
        if (StartsWithNoCase(text.substr(blank + 1), "ALL"))
            line.config.DecodeAll = true;
        else
            line.Warn("invalid DecodeDir parameter");
        text = text.substr(0, blank);
    }
    ReadDirectory(text, line.config.DecodeDir);
}

void AttachMail(Line &line, Text text) {
    int index = WordIndex(text, kAttachWords);
    if (index < 0) line.Warn("invalid action");
    // An unknown word falls back to Decode for mail, but to Ignore for news in AttachNews below.
    line.config.AttachMail = static_cast<AttachAction>(index < 0 ? 1 : index);
}

void AttachNews(Line &line, Text text) {
    int index = WordIndex(text, kAttachWords);
    if (index < 0) line.Warn("invalid action");
    line.config.AttachNews = static_cast<AttachAction>(index < 0 ? 0 : index);
}

void MimeText(Line &line, Text text) {
    int index = WordIndex(text, {"Raw", "Plain"});
    // An unknown word leaves the earlier choice in force.
    if (index < 0) return line.Warn("invalid MimeText parameter");
    line.config.MimeText = static_cast<MimeTextKind>(index);
}

void EncodeFormat(Line &line, Text text) {
    int index = WordIndex(text, {"MIME", "UU"});
    if (index < 0) line.Warn("invalid format");
    // An unknown format warns and selects MIME, even if an earlier line had chosen UU.
    line.config.EncodeFormat = static_cast<EncodeFormatKind>(index < 0 ? 0 : index);
}

void ExportMaxTo(Line &line, Text text) { ReadNumber(line, text, line.config.ExportMaxTo); }
void ExportMaxXPost(Line &line, Text text) { ReadNumber(line, text, line.config.ExportMaxXPost); }

}  // namespace

// Template entries name the member they fill, so a plain setting needs no function of its own;
// keywords with a range, a word list or a second parameter have a handler above. The null entry
// marks the end of the table and has to stay last.
const ConfigKeyword kSettingKeywords[] = {
    {"FidoAddr", FidoAddr},
    {"MapFidoOrg", YesNoKeyword<&GatewayConfig::MapFidoOrg>},
    {"TransFidoOrg", YesNoKeyword<&GatewayConfig::TransFidoOrg>},
    {"HeaderInfo", HeaderInfo},
    {"NoSpamText", TextKeyword<&GatewayConfig::NoSpamText, kMaxShortText>},
    {"PacketPwd", TextKeyword<&GatewayConfig::PacketPwd, kMaxPacketPwd, true>},
    {"DefCharSet", TextKeyword<&GatewayConfig::DefCharSet, kMaxText>},
    {"FidoCharSet", FidoCharSet},
    {"QuoteTo", YesNoKeyword<&GatewayConfig::QuoteTo>},
    {"ImportLimit", ImportLimit},
    {"MaxPKTSize", MaxPKTSize},
    {"SeparateMSG", YesNoKeyword<&GatewayConfig::SeparateMSG>},
    {"LineWidth", LineWidth},
    {"UseQP", YesNoKeyword<&GatewayConfig::UseQP>},
    {"Origin", TextKeyword<&GatewayConfig::Origin, kMaxShortText>},
    {"Organization", TextKeyword<&GatewayConfig::Organization, kMaxText>},
    {"OwnOrgAction", OwnOrgAction},
    {"OwnOrgArea", TextKeyword<&GatewayConfig::OwnOrgArea, kMaxText, true>},
    {"JunkAction", JunkAction},
    {"JunkArea", TextKeyword<&GatewayConfig::JunkArea, kMaxText, true>},
    {"JunkCategory", JunkCategory},
    {"JunkFromTo", YesNoKeyword<&GatewayConfig::JunkFromTo>},
    {"ExportMaxTo", ExportMaxTo},
    {"ExportMaxXPost", ExportMaxXPost},
    {"EmailArea", EmailArea},
    {"StripKludges", StripKludges},
    {"StrictFidoMsgID", YesNoKeyword<&GatewayConfig::StrictFidoMsgID>},
    {"KillOrigin", KillOrigin},
    {"LogFile", LogFile},
    {"TimeZone", TextKeyword<&GatewayConfig::TimeZone, kMaxTimeZone>},
    {"QuickScan", YesNoKeyword<&GatewayConfig::QuickScan>},
    {"MailerType", MailerType},
    {"ExportAllMail", YesNoKeyword<&GatewayConfig::ExportAllMail>},
    {"InboundDir", DirectoryKeyword<&GatewayConfig::InboundDir>},
    {"OutboundDir", DirectoryKeyword<&GatewayConfig::OutboundDir>},
    {"NetmailDir", DirectoryKeyword<&GatewayConfig::NetmailDir>},
    {"SoupDir", DirectoryKeyword<&GatewayConfig::SoupDir>},
    {"TempDir", DirectoryKeyword<&GatewayConfig::TempDir>},
    {"DecodeDir", DecodeDir},
    {"BaseZone", Number16Keyword<&GatewayConfig::BaseZone>},
    {"AttachMail", AttachMail},
    {"AttachNews", AttachNews},
    {"MaxAttachments", Number16Keyword<&GatewayConfig::MaxAttachments>},
    {"EncodeFormat", EncodeFormat},
    {"MimeText", MimeText},
    {"SecureInbound", YesNoKeyword<&GatewayConfig::SecureInbound>},
    {nullptr, nullptr},
};

}  // namespace qv
