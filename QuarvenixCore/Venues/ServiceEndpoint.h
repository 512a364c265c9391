#pragma once

#include <string_view>

namespace qx {

/// Whether an outside service's address setting may be used: https to any host, or plain
/// http to this machine only (127.0.0.1, ::1, localhost: the test fixtures), and never with
/// user information, which would let "http://127.0.0.1@elsewhere" pass for this machine.
/// Wallets and keys go out in these requests; none of them travels in the clear to
/// another host.
bool acceptsServiceEndpoint(std::string_view url);

}  // namespace qx
