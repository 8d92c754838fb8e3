/*
 * Mounts the shared receivables routes with the key shop's own settings.
 */
#include "masterkey/source/armount.h"

#include "masterkey/source/answer.h"
#include "masterkey/source/appstate.h"
#include "masterkey/source/datadir.h"
#include "shared/receivables/routes.h"

namespace tessary::masterkey {

void mountReceivables(web::Router& router) {
  receivables::arRoutes(router, {.wrap = {},  // the key shop's permissions are applied by its front
                                 .dirOf = [](web::Request&) { return dataDir(); },
                                 .unreachable =
                                     [](const std::string& dir) {
                                       // An empty string means the folder can be reached; any
                                       // other text says why not. The folder comes from dataDir at
                                       // each call, not at mounting, so a data-folder switch is
                                       // followed.
                                       return dirReachable(dir) ? "" : std::string("The data folder can't be reached right now.");
                                     },
                                 .form = kJsonForm,
                                 .keyShop = true});
}

}  // namespace tessary::masterkey
