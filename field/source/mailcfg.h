#pragma once
// The field program's side of mail: a copy of the mail settings for each sender, and what the
// shared mail code needs from this program (company name, Microsoft access tokens).

#include "shared/mail/settings.h"

namespace tessary::field {

// A copy of the mail settings taken under cfgMu; all empty while e-mail is turned off.
mail::Settings mailCfg();

// Gives the shared mail code the company name and the Microsoft token source, and starts the
// Microsoft keep-alive. Called once at start-up, after the port is held.
void startMailServices();

}  // namespace tessary::field
