// The default demo program, assembled from examples/demo.mks at build time. The runtime runs
// it when it carries no program of its own.
#pragma once

#include <cstdint>
#include <span>

namespace mokel {

std::span<const uint8_t> demo_image();

}  // namespace mokel
