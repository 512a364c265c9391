#pragma once

#include "Venues/UnreadVenueSource.h"

namespace qx {

/// The reader of the "venue" family (imported exchange files); reading the imported files
/// comes with the imports.
class ImportSource final : public UnreadVenueSource {};

}  // namespace qx
