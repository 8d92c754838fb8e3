#pragma once
// Sending one e-mail: compose it whole, then deliver it in one SMTP session. Every sender of the
// suite goes through sendMailAlt.

#include <functional>
#include <string>
#include <vector>

#include "shared/core/error.h"
#include "shared/mail/mime.h"
#include "shared/mail/settings.h"
#include "shared/mail/smtp.h"

namespace tessary::mail {

// What the program that sends supplies: the company name (display name when fromName is empty)
// and Microsoft access tokens.
struct Hooks {
  std::function<std::string()> companyName;  // unset or empty: "Your Company Name"
  TokenSource accessToken;
};
void setHooks(Hooks h);

inline constexpr std::string_view kNotSetUp =
    "Email isn't set up on the office PC yet (Field Technician Setup page > Email for invoices).";

// Sends text (and HTML when not empty) with files to the addresses in to. The error's text is the
// sentence for the user. Each address of to is taken as its bare address; one that isn't an
// address refuses the send before anything is contacted.
Status sendMailAlt(const Settings& ms, const std::vector<std::string>& to, const std::string& subject,
                   const std::string& body, const std::string& htmlBody, const std::vector<File>& files);
// Plain text with at most one PDF (att empty: none).
Status sendMail(const Settings& ms, const std::vector<std::string>& to, const std::string& subject,
                const std::string& body, const std::string& attName, const std::string& att);
Status sendMailFiles(const Settings& ms, const std::vector<std::string>& to, const std::string& subject,
                     const std::string& body, const std::vector<File>& files);

}  // namespace tessary::mail
