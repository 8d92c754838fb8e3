#pragma once
// One mailbox as people type it: a bare address or a display name with the address in angle
// brackets.

#include <optional>
#include <string>
#include <string_view>

namespace tessary::mail {

// The bare address (local part "@" domain) when the trimmed text is exactly one mailbox whose
// domain holds a dot after its last "@"; nothing otherwise. A control character anywhere (a CR
// or LF above all) refuses the text, so nothing that reaches a header or command can break it.
std::optional<std::string> validEmail(std::string_view s);

// True when s holds a byte below 32 or DEL.
bool hasControl(std::string_view s);

}  // namespace tessary::mail
