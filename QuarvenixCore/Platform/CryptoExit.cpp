#include "Platform/CryptoExit.h"

#include <openssl/crypto.h>

namespace qx {

// Only the first initialisation in a process chooses whether the exit handler is registered;
// the system hands the pages back at the end either way.
void keepCryptoThroughExit() { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); }

}  // namespace qx
