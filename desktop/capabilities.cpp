// The capability set: which extension commands a page may call, from where. Local pages of the
// window "main" get the default sets of all ten extensions; nothing else is granted. The
// manifests come from the extensions' own command lists.
#include "desktop/config.hpp"
#include "norva/core/groups/groups.hpp"
#include "norva/core/permissions.hpp"
#include "norva/shell/shell.hpp"

namespace pictavo {

norva::CapabilitySet build_capabilities() {
  norva::CapabilitySet set;
  set.has_app_manifest = false;  // the app's own command is open to every page (its sender check aside)
  const auto groups = norva::core_command_lists();
  for (const auto& group : groups) set.manifests.emplace(group.key, norva::manifest_of(group));
  set.manifests.emplace("core", norva::core_manifest(groups));
  const auto& shell = norva::shell::command_list();
  set.manifests.emplace(shell.key, norva::manifest_of(shell));

  norva::Grant local_main;
  local_main.windows = {std::string(main_label)};
  local_main.context = norva::Grant::Local{};
  for (const auto granted : {"core:default", "shell:default"}) norva::grant(set, granted, local_main);
  return set;
}

}  // namespace pictavo
