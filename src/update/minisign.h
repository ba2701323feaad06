// Minisign signatures checked with libsodium: Ed25519 over the file itself
// (legacy "Ed") or over its BLAKE2b-512 hash ("ED"), the signer's key id, and
// the global signature that binds the trusted comment to the signature.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vx::update {

// Checks a package against a signature file and a public-key file, both given
// as base64 of the whole file text (as the release manifest and the settings
// carry them). Gives an empty text when everything verifies, else the reason;
// every reason contains the word "signature".
std::string verify_minisign(std::span<const std::uint8_t> package, std::string_view signature_base64,
                            std::string_view pubkey_base64);

}  // namespace vx::update
