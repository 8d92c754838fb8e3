#pragma once
// How the key shop program answers: the suite's JSON answers, bodies read to a cap and the id
// rule of key systems and work orders, shared with the dispatch program.

#include "zuriredu/source/answer.h"
#include "shared/json/rawmember.h"

namespace tessary::masterkey {

using zuriredu::dataRevJSON;
using zuriredu::jsonError;
using zuriredu::jsonOutText;
using json::rawMember;
using zuriredu::readBodyOrRefuse;
using zuriredu::sysIDOK;

}  // namespace tessary::masterkey
