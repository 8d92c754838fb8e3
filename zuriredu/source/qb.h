#pragma once
// The accounting exchange routes of the dispatch program (/api/qb...): the overview, the posting
// settings, customer links and new customers, requests to the sync program, and queueing or
// taking back invoice and payment jobs.

#include "shared/web/router.h"

namespace tessary::zuriredu {

void qbRegister(web::Router& router);

}  // namespace tessary::zuriredu
