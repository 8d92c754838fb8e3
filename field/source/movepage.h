#pragma once
// The move page: what a phone on the old plain address sees once the secure address serves.

#include <string>

namespace tessary::field {

// url: the secure address; office: it is the office address (the certificate box is shown);
// tailscaleURL: the Tailscale address, "" when it is off; fingerprint: the office CA's.
std::string movePageHTML(const std::string& url, bool office, const std::string& tailscaleURL,
                         const std::string& fingerprint);

// The end of the fingerprint the page shows: its last 8 bytes ("AB CD ... 12", 23 characters),
// the whole of a shorter one.
std::string fingerprintTail(const std::string& fingerprint);

}  // namespace tessary::field
