/*
 * Exposes the agreement text built into the program as a view.
 */
#include "shared/agreement/agreement.h"

#include "agreement_text.h"

namespace tessary::agreement {

std::string_view standardText() { return kAgreementText; }

}  // namespace tessary::agreement
