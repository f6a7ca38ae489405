// config_kinds.h - the kinds of value that single settings of the gateway
// take (mailer type, actions, categories, directions), for the settings
// and for the low-level modules whose option structs carry them.

#pragma once

#include <cstdint>

namespace qv {

enum class MailerKind : uint8_t { None = 0, ArcMail = 1, Binkley = 2 };
// OwnOrgAction, JunkAction.
enum class JunkActionKind : uint8_t { Ignore = 0, Kill = 1, Move = 2, Junk = 3 };
// JunkCategory and the category of each junk pattern.
enum class JunkCategoryKind : uint8_t { Email = 0, News = 1, All = 2, None = 3 };
// AttachMail, AttachNews.
enum class AttachAction : uint8_t { Ignore = 0, Decode = 1, Kill = 2 };
// StripKludgesEmail/News/List.
enum class StripKludgesKind : uint8_t { No = 0, Yes = 1, Some = 2 };
// KillOrigin.
enum class KillOriginKind : uint8_t { No = 0, Yes = 1, Email = 2 };
// MimeText: Raw shows every MIME part as the message has it; Plain shows the
// text of a message (the best alternative, HTML rendered).
enum class MimeTextKind : uint8_t { Raw = 0, Plain = 1 };
// EncodeFormat.
enum class EncodeFormatKind : uint8_t { Mime = 0, Uu = 1 };
// Direction of CharSetMap and AreaMap entries.
enum class MapDirection : uint8_t { Both = 0, Import = 1, Export = 2 };

}  // namespace qv
