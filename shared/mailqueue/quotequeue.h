#pragma once
// The office's quote e-mail job: the quote's PDF, the print logo and its product documents written
// beside one mail job for the field program's sender, under fixed numbers, the job file last.

#include <cstdint>
#include <string>

#include "shared/core/error.h"
#include "shared/json/json.h"
#include "shared/mailout/mailout.h"

namespace tessary::mailqueue {

// 20 MiB: what the PDF and the product documents of one quote e-mail may take together.
inline constexpr int64_t kQuoteMailRoom = 20971520;

// The quote job as the office writes it: every member, and those of each file, in alphabetical
// order of their keys.
std::string quoteJobText(const mailout::Job& j);

// Writes job.id + "-1.pdf" (the PDF), "-2.jpg" (the logo, when there is one and its write works),
// "-<place + 3>.<ext>" for each of the quote's product documents that is still in the library, has
// a document kind's extension and fits the room left (20 MiB less the PDF), then the job file. A
// logo or document that can't be written is left out and its number stays unused. When the PDF or
// the job file can't be written, every file written for the job is removed and the error given.
Status queueQuoteJob(const std::string& dataDir, mailout::Job& job, const json::Value& quote, const std::string& pdf,
                     const std::string& logo, const std::string& tag);

}  // namespace tessary::mailqueue
