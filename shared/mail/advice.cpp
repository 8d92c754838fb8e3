/*
 * Turns a mail server's error text into advice for the user, with the original text kept at the
 * end. Both entry points lower-case a copy and search it for known fragments, and the first group
 * that matches decides the answer, so the order of the tests matters. friendlyAuthErr tries the
 * sign-in cases first and hands the rest to friendlyMailErr, whose last answer fits any text.
 */
#include "shared/mail/advice.h"

#include <initializer_list>

namespace tessary::mail {
namespace {

// Changes ASCII letters only, whatever the locale, and leaves the bytes of UTF-8 text alone. The
// fragments searched for must therefore be in lower case.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool holds(const std::string& text, std::initializer_list<std::string_view> words) {
  for (auto w : words) {
    if (text.find(w) != std::string::npos) return true;
  }
  return false;
}

// Each lead ends with an opening bracket, which this closes after the error.
std::string advice(std::string_view lead, std::string_view err) {
  return std::string(lead) + std::string(err) + ")";
}

}  // namespace

std::string friendlyMailErr(std::string_view err) {
  std::string l = lower(err);
  // Tested before the network words, so "authentication timeout" counts as a refused password.
  if (holds(l, {"535", "authentication", "username and password"}))
    return advice(
        "The mail server didn't accept the email address / app password on the office PC's Setup page. (",
        err);
  if (holds(l, {"no such host", "timeout", "refused"}))
    return advice(
        "The office PC couldn't reach the mail server - check the server name and port on the Setup page and "
        "that the PC is online. (",
        err);
  return "The email didn't send: " + std::string(err);
}

std::string friendlyAuthErr(std::string_view err, const Settings& ms) {
  std::string l = lower(err);
  if (holds(l, {"security defaults"}))
    return advice(
        "Microsoft 365 blocks password sign-in because \"Security defaults\" is on for your organization. "
        "Use "
        "Sign in with Microsoft on the Setup page instead of the password. (",
        err);
  // Stands above the tests for 535 because such a refusal can carry that code too, and the broader
  // advice would then hide this one.
  if (holds(l, {"smtpclientauthentication is disabled", "smtp client authentication is disabled"})) {
    std::string who = holds(l, {"tenant"}) ? "your whole Microsoft 365 organization" : "this mailbox";
    return advice(
        "Authenticated SMTP is turned off for " + who +
            ". Turn it on: Microsoft 365 admin center > Users > Active users > the shop's account > Mail "
            "> Manage email apps > tick Authenticated SMTP (for the organization: Exchange admin center "
            "> Settings > Mail flow > untick \"Turn off SMTP AUTH protocol for your organization\"). It "
            "can take up to an hour to apply. (",
        err);
  }
  if (holds(l, {"basic authentication is disabled", "basic auth"}))
    return advice(
        "Microsoft has turned off password sign-in for email programs in your organization. Use Sign in with "
        "Microsoft on the Setup page. (",
        err);
  // Only for accounts that use Microsoft sign-in; with a password the same 535 falls to the next
  // test.
  if (ms.usesMS() && holds(l, {"535", "5.7."}))
    return advice(
        "Microsoft sign-in worked, but the mail server refused it. Check that Authenticated SMTP is "
        "turned on for " +
            ms.msAccount +
            " (Microsoft 365 admin center > Users > Active users > the account > Mail > Manage email "
            "apps), and that the Sign-in email is the same account that signed in. (",
        err);
  if (holds(l, {"5.7.139", "5.7.3", "535"}))
    return advice(
        "The mail server didn't accept the email address / password. For Outlook / Microsoft 365 this also "
        "happens when the account has MFA (two-step sign-in) or Microsoft blocks password sign-in - use Sign "
        "in "
        "with Microsoft instead. (",
        err);
  return friendlyMailErr(err);
}

}  // namespace tessary::mail
