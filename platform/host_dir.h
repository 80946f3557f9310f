// Folder listing and file identity: what the disc code needs to find a cue
// sheet's track files and the sheets beside a track file.  Plain POSIX here.
#pragma once
#include <string>
#include <vector>

// Names of the folder's entries (without "." and ".."), in the order the file
// system lists them.  False when the folder cannot be opened.
[[nodiscard]] bool host_dir_list(const std::string& path, std::vector<std::string>* names);

// True when both paths exist and name the same file (same device and inode).
[[nodiscard]] bool host_same_existing_file(const std::string& a, const std::string& b);
