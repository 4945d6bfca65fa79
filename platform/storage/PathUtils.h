#pragma once
// Path text helpers shared by the storage kit's classes.

#include <string>
#include <string_view>

namespace storage_detail {

// An absolute path with "." and ".." resolved textually and no double or trailing slashes; a
// relative path is taken from the current directory. Empty when the current directory is gone.
std::string NormalizePath(std::string_view path);
// "a/b/c" -> "a/b"; "/a" -> "/"; "/" -> "/".
std::string ParentOf(const std::string& normalized);
// "a/b/c" -> "c"; "/" -> "".
std::string LeafOf(const std::string& normalized);
// Joins a normalised directory and a relative path, normalising the result.
std::string JoinPath(const std::string& dir, std::string_view relative);
// A leaf name is usable when it is not empty, not "." or "..", has no slash and fits.
bool IsValidLeaf(std::string_view leaf);

}  // namespace storage_detail
