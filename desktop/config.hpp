#pragma once
// The application's one constant configuration record and what travels with it.
#include "norva/core/config.hpp"

namespace pictavo {

// Builds the whole application context from constant data. Throws on a malformed constant.
norva::Context build_context();

}  // namespace pictavo
