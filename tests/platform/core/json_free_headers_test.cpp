// The headers that components include only declare the JSON library's types: the full library
// would add about 40,000 lines to every component's build. This file stops compiling when one of
// them pulls it in again; include <nlohmann/json.hpp> in the .cpp that needs it instead.

#include "platform/ads/ad_network.h"
#include "platform/analytics/analytics.h"
#include "platform/core/component.h"
#include "platform/core/describe.h"
#include "platform/core/engine.h"
#include "platform/core/event_list.h"
#include "platform/core/named_enum.h"
#include "platform/render/model.h"
#include "platform/resources/resources.h"
#include "platform/ui/graphics.h"

namespace {
template <class T>
concept Complete = requires {
  sizeof(T);
};
static_assert(!Complete<engine::Json>, "a component-facing header includes <nlohmann/json.hpp>");
}  // namespace
