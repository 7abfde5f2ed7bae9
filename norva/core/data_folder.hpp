#pragma once
// Where web views keep the site's cookies and storage between runs.
#include <filesystem>
#include <optional>
#include <string_view>

namespace norva {

// The folder named after the application identifier in the user's local application-data folder,
// created with any missing parents and closed to other users (os::keep_private); nothing when that
// folder cannot be determined (the engine then uses its own default). Throws Error when the folder
// cannot be created.
std::optional<std::filesystem::path> web_view_data_folder(std::string_view identifier);

}  // namespace norva
