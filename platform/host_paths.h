// Host facts about where things are: the running program's own file, the
// working directory, the home directory and whether a folder can be written.
// Only the questions start-up asks to place its files; the decisions about
// which folder holds what live in app/file_locations.
#pragma once
#include <string>

// The running program's file (symlinks resolved); empty when the host
// cannot tell.
std::string host_self_exe_path();

// The current working directory; empty when it cannot be read.
std::string host_current_dir();

// $HOME, else the password database's home; empty when neither is known.
std::string host_home_dir();

// True when this process may create files in the folder.
bool host_dir_writable(const std::string& path);

// The folder part of a path ("." for a bare name, "/" for a file in the root).
std::string host_path_dirname(const std::string& path);

// Joins a folder and a name with one "/" between them.
std::string host_path_join(const std::string& dir, const std::string& name);

// The path made absolute against the working directory (no resolution of
// "..", links or existence).
std::string host_path_absolute(const std::string& path);
// The path with every link, "." and ".." resolved; empty when it does not
// exist or cannot be resolved.
std::string host_path_real(const std::string& path);
