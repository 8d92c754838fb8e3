#pragma once
// What a program tells a shared feature about itself. Each program makes one Host; a shared route
// group takes (Router&, const Host&), registers its own paths and names its permission keys, so a
// program mounts a feature in one line and its route table sees every path.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shared/core/error.h"
#include "shared/web/jsonio.h"
#include "shared/web/request.h"
#include "shared/web/response.h"
#include "shared/web/router.h"

namespace tessary::web {

enum class Program {
  Field,     // the technicians' phones
  Dispatch,  // the office
  KeyShop,   // the key shop desk
};

// Claims a document number of a kind ("q" for quotes), passing over the numbers `taken` names.
using ClaimNumber = std::function<Result<std::string>(const std::string& dataDir, std::string_view kind,
                                                      const std::function<bool(const std::string&)>& taken)>;

// What a change holds: its locks (released when it goes) and the data folder they were taken in.
struct ChangeHold {
  std::shared_ptr<void> locks;
  std::string dir;
  bool reachable = true;  // false: the data folder can't be reached; no record lock was taken
};
// Takes a record's lock in a data folder.
using LockIn = std::function<Result<std::shared_ptr<void>>(const std::string& dir)>;

struct Host {
  Program program = Program::Dispatch;
  // The data folder for a request.
  std::function<std::string(const Request&)> dataDir;
  // "" when the data folder can be reached, else the sentence of its 503.
  std::function<std::string(const std::string& dir)> unreachable;
  // Who acts, from the request's session (never from the body): `person` as the program's own
  // records name them, `actor` as the records shared with the other programs do (with the
  // program's mark after a person's name). Both the program's label when nobody is signed in.
  std::function<std::string(const Request&)> person;
  std::function<std::string(const Request&)> actor;
  // Who acts as a hand-made record's `by` names them (the phones: the technician with the device);
  // unset: actor.
  std::function<std::string(const Request&)> label;
  JsonForm form;
  // Put around every route of a feature (sign-in); none when empty.
  Middleware signIn;
  // The step of a permission key a feature names for a route, which signs in first; when unset or
  // empty for the key, signIn alone.
  std::function<Middleware(std::string_view key)> permit;
  // Whether the request's person holds a right a feature tests inside a route ("settings.edit");
  // unset: yes (the program's own steps decided before the router).
  std::function<bool(const Request&, std::string_view right)> may;
  // The sender e-mail of the request's documents ("" for the company's own).
  std::function<std::string(const Request&)> fromEmail;
  ClaimNumber claimNo;
  // The program's data lock for a request that reads (change false) or changes shared records,
  // released when the result goes; none when empty or null.
  std::function<std::shared_ptr<void>(bool change)> hold;
  // The program's locks of a change: lockIn's record lock in the data folder in use, then the
  // program's data lock. Unset: the feature takes the record lock alone.
  std::function<Result<ChangeHold>(const LockIn& lockIn)> lockChange;
  // A request the program makes of its own routes (an attachment it e-mails), as the person of the
  // request it was made from: ownPermits runs the program's permission step on it (false: refused;
  // what the step answered is dropped), ownRoutes is the route table it then goes to, without the
  // guard or the change log. Unset or null: the program has no route table to fetch from.
  std::function<bool(Request&)> ownPermits;
  std::function<const Router*()> ownRoutes;

  // "field", "zuriredu" or "bitwell": the program as records store it.
  std::string_view id() const;
  std::string dir(const Request& r) const { return dataDir(r); }
  // "" or the unreachable sentence for dir.
  std::string unreachableText(const std::string& dir) const { return unreachable ? unreachable(dir) : ""; }
  std::string labelOf(const Request& r) const { return label ? label(r) : actor(r); }
  std::string from(const Request& r) const { return fromEmail ? fromEmail(r) : std::string(); }
  bool allows(const Request& r, std::string_view right) const { return !may || may(r, right); }
  std::shared_ptr<void> held(bool change) const { return hold ? hold(change) : nullptr; }
  // h behind the key's permission step, else behind signIn.
  Handler guard(std::string_view key, Handler h) const;
  // Registers path behind guard(key, h).
  void add(Router& router, const std::string& path, std::string_view key, Handler h) const;
  // The same for a handler that is given this host.
  void add(Router& router, const std::string& path, std::string_view key,
           void (*h)(const Host&, ResponseWriter&, Request&)) const;
  // The same for a member of a feature's shared state.
  template <class Ctx, class Of>
  void add(Router& router, const std::string& path, std::string_view key, std::shared_ptr<Ctx> ctx,
           void (Of::*fn)(ResponseWriter&, Request&) const) const {
    add(router, path, key, [ctx = std::move(ctx), fn](ResponseWriter& w, Request& r) { ((*ctx).*fn)(w, r); });
  }
};

}  // namespace tessary::web
