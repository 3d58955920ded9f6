#pragma once
// The public key that signs the program's update manifests, built into the program (the staged
// update is checked again at start) and into the update library.
#include "update/UpdateManifest.h"

namespace tessel::update {

/// The key the build was given; all zero (matching no signature) if the build's text was not a key.
const PublicKey& ReleasePublicKey();

}  // namespace tessel::update
