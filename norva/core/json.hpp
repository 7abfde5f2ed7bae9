#pragma once
#include <nlohmann/json.hpp>

namespace norva {
using Json = nlohmann::json;
}
