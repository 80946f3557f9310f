// What start-up asks of the mod package manager and the mod runtime: the
// plugin audit, the boot selection and resolution, the reset of mod effects
// and the start.  The mod manager and mod runtime issues build them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ModPluginAudit {
  std::vector<std::string> undeclared;  // registered ids no manifest declares
  std::vector<std::string> declared;    // ids declared by manifests read cleanly, byte order
  std::vector<std::string> errors;      // in the order found
  uint64_t manifests = 0;               // manifests read successfully
};
ModPluginAudit audit_mod_plugins(const std::vector<std::string>& roots);
std::vector<std::string> registered_plugin_ids();

void psx_mods_resolution_lines_reset();
// The boot-time selection from the mods folder; false with the reason.
bool mod_select_boot(const std::string& mods_root, const std::string& game_id, uint32_t entry_pc,
                     const std::string& exe_path, std::string* error);
// Resolves the selection for the disc about to be mounted; false with the reason.
bool mod_boot_resolve(const std::string& disc_path, std::string* error, bool commit_selection);
// The private derived disc the mods built; empty when none.
std::string psx_mods_derived_disc_path();

// The mods' presentation and timing policies as start-up reads them after
// the mods started (the part of ModPolicySet start-up applies).
struct ModPolicySet {
  int32_t renderer;            // reset: the configured renderer; a bezel or temporal blending sets 1
  int32_t disc_speed_divisor;  // -1 = no policy; 0 = instant (with the budget), else 1..1024
  int32_t instant_budget;      // -1 = no policy; 1..256 with divisor 0
  uint32_t fmv_autoskip;       // reset: the title's auto_skip_fmv
};
extern ModPolicySet g_mod_policy;
// The reset of every mod effect before the start: the policies, pad sources
// and transforms, texture banks and their provider, widescreen override.
void mod_effects_reset(int configured_renderer, int auto_skip_fmv);
void psx_mod_set_bank_semi_batch(int flag);
// Whether a mod turned the texture banks on (the bank semi-batch permission).
int psx_texbank_enabled();
void psx_mods_start();
void psx_mods_enable_disc_plan();
