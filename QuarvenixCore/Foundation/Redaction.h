#pragma once

#include <string>
#include <string_view>

namespace qx::Redact {

/// Strips what could identify the trader or open an account out of a problem text: web
/// addresses keep only scheme and host, and e-mail addresses, ".eth"/".sol" names, hex
/// strings, UUIDs, base58 runs, long tokens, dollar amounts and decimal fractions are
/// replaced by placeholders. Secrets made known with `addSecret` are replaced first.
std::string text(std::string_view text);

/// Makes a secret of this process (an API key, a node address with a key) known to
/// `text`, which from then on replaces it wherever it appears, whatever its shape. Texts
/// shorter than 8 characters are ignored: they would hide ordinary words.
void addSecret(std::string_view secret);

}  // namespace qx::Redact
