// Stand-in for the mod package manager and the mod runtime's start-up entries
// until the mod manager and mod runtime issues build them: no mods exist, no
// plugin is registered, and the audit answers FAIL (it cannot read
// manifests without the manager).
#include "mods/mod_startup.h"
#include "stubs/stub_calls.h"

ModPluginAudit audit_mod_plugins(const std::vector<std::string>& roots) {
  ModPluginAudit a;
  for (const std::string& root : roots) a.errors.push_back(root + ": the mod manager is not part of this build");
  return a;
}

std::vector<std::string> registered_plugin_ids() { return {}; }

void psx_mods_resolution_lines_reset() { stub_call_note("psx_mods_resolution_lines_reset"); }

bool mod_select_boot(const std::string&, const std::string&, uint32_t, const std::string&, std::string*) {
  stub_call_note("mod_select_boot");
  return true;
}

bool mod_boot_resolve(const std::string&, std::string*, bool) {
  stub_call_note("mod_boot_resolve");
  return true;
}

std::string psx_mods_derived_disc_path() { return {}; }

ModPolicySet g_mod_policy;

void mod_effects_reset(int configured_renderer, int auto_skip_fmv) {
  g_mod_policy = {configured_renderer, -1, -1, uint32_t(auto_skip_fmv != 0)};
  stub_call_note("mod_effects_reset");
}

static int g_stub_bank_semi_batch;
void psx_mod_set_bank_semi_batch(int flag) {
  g_stub_bank_semi_batch = flag;
  stub_call_note("psx_mod_set_bank_semi_batch " + std::to_string(flag));
}

int psx_texbank_enabled() { return 0; }

void psx_mods_start() { stub_call_note("psx_mods_start"); }
void psx_mods_enable_disc_plan() { stub_call_note("psx_mods_enable_disc_plan"); }
