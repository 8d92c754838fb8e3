#pragma once
// The MIME composer: one whole message in memory, CR LF line ends, base64 bodies, RFC 2047
// encoded words for text outside printable ASCII.

#include <string>
#include <string_view>
#include <vector>

#include "shared/core/clock.h"
#include "shared/core/error.h"

namespace tessary::mail {

// One file of an outgoing message. With a content id and an HTML body it is an inline picture
// the HTML refers to as cid:<id>; otherwise an attachment.
struct File {
  std::string name;
  std::string type;  // media type, "application/pdf"
  std::string data;
  std::string cid;
};

struct Message {
  std::string fromName;         // display name
  std::string fromAddr;         // bare
  std::vector<std::string> to;  // bare addresses, in order
  std::string subject;
  std::string body;  // plain text with line feeds
  std::string html;  // empty: none
  std::vector<File> files;
};

// Appends base64 of b to w in lines of 76 characters, each ending with CR LF; empty input gives
// one empty line.
void wrap64(std::string& w, std::string_view b);

// A file name safe in a header: below 32, '"', '/' and '\' become '_'; empty gives "attachment".
std::string mailFileName(std::string_view n);

// s as RFC 2047 Q-encoded words in utf-8, each at most 75 characters and ending at a character
// boundary, separated by a blank.
std::string qEncode(std::string_view s);

// The Date header's value for t in the machine's zone: "Mon, 02 Jan 2006 15:04:05 -0700".
std::string mailDate(TimePoint t);

// The whole message: headers in order, the date of now(), boundaries and Message-ID from the
// random source. Fails, before anything is built, when an address, the subject, a media type or
// a content id holds a CR, LF or other control character; control characters in the display
// name are folded to one blank.
Result<std::string> compose(const Message& m);

}  // namespace tessary::mail
