// Writes registry files: the text form that the registry parser reads
// (NAME, ID, HOME, properties, then the attribute declarations in order).
#ifndef CL_REGISTRY_BUILDER_H_
#define CL_REGISTRY_BUILDER_H_

#ifdef __cplusplus

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cl {

struct RegistryEntry {
  std::string id;                                               // lower case; also the file name
  std::string name;                                             // long name
  std::string home;                                             // data directory (absolute)
  std::vector<std::pair<std::string, std::string>> properties;  // in order
  std::vector<std::string> positional;                          // "word" first
  std::vector<std::string> structural;
  std::vector<std::string> aligned;  // ids of target corpora
};

// True for names that the registry parser reads back as one identifier and
// that are not among its keywords: a letter or "_", then letters, digits,
// "_" or "-". Attribute names, corpus ids and property names must be such.
bool is_registry_name(std::string_view s);

// True for values (long names, paths, property values) that a registry
// file can hold: no line ends, no NUL, and no backslash at the end (the
// parser would read the closing quote as escaped).
bool is_registry_value(std::string_view s);

// A path or value in the form the parser reads back unchanged: bare when it
// is a plain identifier, else a double-quoted string with backslash and
// quote escaped. REQUIRES: is_registry_value(s).
std::string registry_quote(std::string_view s);

// The text of a registry file. REQUIRES: names pass is_registry_name(), values pass
// is_registry_value().
std::string registry_text(const RegistryEntry &entry);

// |text| with the declaration "ALIGNED target" appended, unless the text
// already declares it (then unchanged).
std::string registry_add_aligned(const std::string &text, const std::string &target);

}  // namespace cl

#endif  // __cplusplus
#endif  // CL_REGISTRY_BUILDER_H_
