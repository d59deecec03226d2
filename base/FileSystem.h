// File-system functions over the current folder. Paths go to the system as
// they are; relative paths are relative to the current folder.
#pragma once

#include <string>
#include <vector>

// Names of every entry of the current folder ("." and ".." included), in the
// system's order, that contain filter (case-sensitive); "" takes them all.
std::vector<std::string> ListDirectory(const std::string& filter);

// Path of the current folder, however long; "" when the system cannot tell
// (the folder was removed).
std::string CurrentDirectory();

bool ChangeDirectory(const std::string& path);
bool RenamePath(const std::string& oldPath, const std::string& newPath);
bool MakeDirectory(const std::string& path);

// Removes the folder and everything in it. Symbolic links are removed, never
// followed (a link's target survives), and the current folder is never
// changed. A failure prints a line for the entry that failed and a
// "Falla borrar" line for each enclosing folder; what was removed stays so.
bool RemoveTree(const std::string& path);
