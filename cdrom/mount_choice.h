// Choosing the file to mount from whatever file of a disc dump the player
// picked: a track file is replaced by a usable cue sheet beside it that names
// it (only a cue sheet describes the audio tracks), and an unusable cue sheet
// by a track file that can be mounted, with a notice saying what is lost.
// Reads the file system and parses cue sheets; opens no disc image.
#pragma once
#include <cstdint>
#include <string>

struct MountChoice {
  std::string requested;        // absolute form of the path asked about
  std::string mount_path;       // what to give disc_image_open
  std::string data_path;        // the data track's file (a cue's first data FILE), else mount_path
  uint8_t is_cue = 0;           // mount_path is a usable cue sheet
  uint8_t switched_to_cue = 0;  // a track file was asked about; its cue sheet is mounted
  uint8_t fell_back = 0;        // a cue sheet was asked about; a track file is mounted
  std::string message;          // notice, warning or error for the player; empty if none
};

MountChoice choose_disc_image_to_mount(const std::string& path);

std::string psx_path_make_absolute(const std::string& path);
std::string psx_path_file_name(const std::string& path);
// Same file by the file system's identity when both exist, else by
// lexically normalised paths.
[[nodiscard]] bool psx_path_same_file(const std::string& a, const std::string& b);
// The cue sheet is fully usable and one of its FILEs is the image.
[[nodiscard]] bool psx_cue_references_image(const std::string& image_path,
                                            const std::string& cue_path);
