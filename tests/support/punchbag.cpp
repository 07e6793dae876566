/*
 * Describes Punchbag with health as its one field, omitting hits.
 */
#include "support/punchbag.h"

#include "platform/core/describe.h"

namespace testing_support {
ENGINE_DESCRIBE(Punchbag, engine::Behaviour) { d.Field("health", &Punchbag::health); }
}  // namespace testing_support
