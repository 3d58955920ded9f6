/*
 * Parses the build's hex key text once, on first call; text that is not a key yields PublicKey{}.
 */
#include "update/ReleaseKey.h"

#ifndef TESSEL_UPDATE_PUBLIC_KEY_HEX
#error "the build gives the public key of the update manifests"
#endif

namespace tessel::update {

const PublicKey& ReleasePublicKey() {
    static const PublicKey key = PublicKeyFromHex(TESSEL_UPDATE_PUBLIC_KEY_HEX).value_or(PublicKey{});
    return key;
}

}  // namespace tessel::update
