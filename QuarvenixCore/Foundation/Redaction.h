#pragma once

#include <string>
#include <string_view>

namespace qx::Redact {

/// Strips what could identify the trader or open an account out of a problem text: web
/// addresses keep only scheme and host, values of key-bearing query parameters become
/// "[key]", and e-mail addresses, ".eth"/".sol" names, hex strings, UUIDs, base58 runs,
/// long tokens, dollar amounts and decimal fractions are replaced by placeholders. Secrets
/// made known with `addSecret` are replaced first. The rules run until the text stops
/// changing, so a redacted text passes through again unchanged; the time taken grows in
/// proportion to the text.
std::string text(std::string_view text);

/// Only the web-address part of `text`: secrets made known with `addSecret` become "[key]",
/// web addresses keep only scheme and host ("https://host/…") and values of key-bearing
/// query parameters become "[key]"; every other word stays as it is. For failure texts
/// that reach the trader, which must never carry an endpoint's path, query or user info.
std::string webAddresses(std::string_view text);

/// Makes a secret of this process (an API key, a node address with a key) known to
/// `text`, which from then on replaces it wherever it appears, whatever its shape. Texts
/// shorter than 8 characters are ignored: they would hide ordinary words. Of a web address
/// the key-like parts after the host (user info, path segments, query values) become
/// secrets too, so a key is hidden also where it appears without its address.
void addSecret(std::string_view secret);

/// Whether a query parameter (or field) of this name carries a secret: its name holds,
/// in any case, "key", "token", "secret", "pass", "auth", "sig", "session" or "credential".
bool isKeyName(std::string_view name);

/// The text with every web address ("http://", "https://", "ws://", "wss://", in any case)
/// cut to its host: no scheme, user, port, path or query is left, so no key or wallet
/// address that a request carried reaches the trader. The rest is unchanged.
std::string withoutURLs(std::string_view text);

}  // namespace qx::Redact
