// vantorine-game's entry.  For now it prints the build line a launcher reads
// and exits; the start-up sequence grows here as the subsystems land.
#include <cstdio>

extern const char kVantorineBuildId[];

int main() {
  std::printf("PS1_DORVASK_BUILD:%s\n", kVantorineBuildId);
  return 0;
}
