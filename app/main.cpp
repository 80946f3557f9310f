// vantorine-game's entry: runs the main routine on the guest main thread
// (deep guest call chains need its 256 MiB stack) and returns its code.
#include "app/app_main.h"
#include "platform/host_thread.h"
#include "platform/sdl_host.h"

namespace {
struct MainArgs {
  int argc;
  const char* const* argv;
};

int run_main_routine(void* arg) {
  auto* a = static_cast<MainArgs*>(arg);
  return psx_app_main(a->argc, a->argv);
}
}  // namespace

int main(int argc, char** argv) {
  sdl_host_prepare_main();
  MainArgs args{argc, argv};
  int rc = host_run_on_guest_main_thread(run_main_routine, &args);
  return rc < 0 ? 1 : rc;
}
