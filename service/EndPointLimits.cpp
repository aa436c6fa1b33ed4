#include "service/EndPointLimits.h"

#include "core/JsonText.h"
#include "service/EndPointTls.h"

// Bounds that belong to their own units, which hold to them outside the endpoint as well; here
// only named, so that the endpoint's limits are all in one place.
const size_t TEndPointLimits::MaxJsonDepth = kMaxJsonDepth;
const size_t TEndPointLimits::MaxTlsFileBytes = endpoint::MaxTlsFileBytes;
