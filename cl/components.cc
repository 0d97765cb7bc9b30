// File name expansion and on-demand loading of component files (the
// component table is in component_names.cc).

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "cl/access.h"
#include "cl/attributes.h"
#include "cl/component_names.h"
#include "cl/globals.h"
#include "cl/huffman.h"
#include "cl/memory.h"
#include "cl/positional.h"

namespace {

// Expanded names live in this buffer (returned by component_full_name()).
constexpr size_t kMaxFullName = 8191;
// Each fresh expansion overwrites the buffer, including the nested ones for referenced components,
// so a name that must last has to be copied. The extra byte holds the terminating NUL.
char full_name_buffer[kMaxFullName + 1];

// References between components ($CORPUS inside the REVCORP template, ...)
// always resolve through the default templates, which form no cycle; the
// limit only stops a damaged table from recursing for ever.
constexpr int kMaxExpansionDepth = 16;
// Kept outside the functions because the recursion passes through component_full_name(), which has
// no parameter for a depth.
int expansion_depth = 0;

using cl::valid_cid;

using cl::or_null;

// Takes over path, which may be NULL and is otherwise released with free() when the component is
// dropped. The slot for cid must be empty: a component already there would be overwritten, not
// freed.
Component *new_component(Attribute *attr, int cid, char *path) {
  Component *comp = static_cast<Component *>(cl_malloc(sizeof(Component)));
  comp->path = path;
  comp->corpus = attr->mother;
  comp->attribute = attr;
  comp->id = cid;
  comp->size = 0;
  init_mblob(&comp->data);
  attr->components[cid] = comp;
  return comp;
}

// The value of $name in templates of attr's components, or false.
bool variable_value(Attribute *attr, const std::string &name, std::string *value) {
  const char *s = nullptr;
  if (name == "HOME") {
    s = getenv("HOME");
  } else if (name == "APATH") {
    // An attribute without a directory of its own uses the one of its corpus.
    s = attr->path != nullptr ? attr->path
                              : (attr->mother != nullptr ? attr->mother->path : nullptr);
  } else if (name == "ANAME") {
    s = attr->name;
  } else {
    int ref = component_id(name.c_str());
    if (valid_cid(ref) && expansion_depth < kMaxExpansionDepth) {
      expansion_depth++;
      // As a side effect this records the referenced component in the attribute: expanding
      // "$CORPUS.rev" also fills the CORPUS slot, and through it DIR.
      s = component_full_name(attr, ref, nullptr);
      expansion_depth--;
    }
  }
  if (s == nullptr) return false;
  // Copied right away, since s may point into full_name_buffer, which the next reference
  // overwrites.
  value->assign(s);
  return true;
}

// Copies the template and replaces each "$NAME" by its value. For attribute "w" in "/data",
// "$DIR/$ANAME.corpus" becomes "/data/w.corpus". Values are appended without being scanned again,
// so a "$" inside a directory name stays a plain character.
std::string expand_template(Attribute *attr, const char *tmpl) {
  std::string out;
  for (const char *p = tmpl; *p != '\0';) {
    if (*p != '$') {
      out += *p++;
      continue;
    }
    // A name runs over capital letters only, so "/", "." or a digit ends it.
    const char *start = ++p;
    while (*p >= 'A' && *p <= 'Z') p++;
    std::string name(start, p - start);
    std::string value;
    if (variable_value(attr, name, &value)) {
      out += value;
    } else {
      fprintf(stderr,
              "attributes:component_full_name(): Warning:\n"
              "  Can't reference to the value of %s -- copying\n",
              name.c_str());
      // The "$" is not copied: an unknown "$FOO/x" comes out as "FOO/x".
      out += name;
    }
  }
  return out;
}

// Frees the descriptor copy and forgets the decoded block when a component
// of the compressed token stream goes away.
void forget_compressed_stream(Attribute *attr, int cid) {
  if (attr->type != ATTYPE_POSITIONAL) return;
  if (cid == CID_CISCODE) {
    free(attr->pos.hc);
    attr->pos.hc = nullptr;
  }
  // The block number -1 stands for no decoded block. A block depends on all three components, so
  // losing one of them makes it stale.
  if (cid == CID_CIS || cid == CID_CISCODE || cid == CID_CISSYNC) attr->pos.this_block_nr = -1;
}

void warn_not_loadable(Attribute *attr, int cid) {
  fprintf(stderr,
          "attributes:load_component(): Warning:\n"
          "  Data of %s component of attribute %s can't be loaded\n",
          cid_name(cid), or_null(attr->name));
}

// Maps the Huffman code descriptor and keeps a host-order copy of its
// header in the attribute.
void load_code_descriptor(Attribute *attr, Component *comp) {
  // On this and the other early returns attr->pos.hc is left as it was, and the caller learns of
  // the failure only from the component's missing data.
  if (cl_sequence_compressed(attr) != 1) {
    fprintf(stderr,
            "attributes/load_component: missing files of compressed PA,\n"
            "\tcomponent CompHuffCodes not loaded\n");
    return;
  }
  if (!read_file_into_blob(comp->path, MEMBLOB_MMAPPED, 4, &comp->data)) {
    warn_not_loadable(attr, CID_CISCODE);
    return;
  }
  CompHuffCodes *hc = cl::hcd_new_from_image(comp->data.data, comp->data.size);
  if (hc == nullptr || hc->length < 0) {
    // Shorter than its header, or a negative token count: damaged.
    free(hc);
    mfree(&comp->data);
    warn_not_loadable(attr, CID_CISCODE);
    return;
  }
  if (attr->pos.hc != nullptr) {
    fprintf(stderr,
            "attributes:load_component: WARNING:\n\tHCD block already loaded, overwritten.\n");
    free(attr->pos.hc);
  }
  attr->pos.hc = hc;
  // A block decoded with an earlier descriptor must not be served under the new one.
  attr->pos.this_block_nr = -1;
  // The size of this component is the token count from the header, not the item count of the blob
  // as for the others.
  comp->size = hc->length;
}

}  // namespace

extern "C" {

// Does no checking: the attribute must not be NULL and cid must be a valid table index.
Component *find_component(Attribute *attribute, int cid) { return attribute->components[cid]; }

// A path already recorded takes precedence, even over an explicit template. Otherwise the template
// is expanded and the result recorded. The caller must not free the result, which is either the
// component's own path or the shared buffer.
char *component_full_name(Attribute *attribute, int cid, const char *template_path) {
  if (attribute == nullptr) return nullptr;
  if (valid_cid(cid) && attribute->components[cid] != nullptr &&
      attribute->components[cid]->path != nullptr) {
    return attribute->components[cid]->path;
  }
  // An id outside the table is acceptable only together with an explicit template, since there is
  // no default to fall back on.
  if (template_path == nullptr) {
    if (!valid_cid(cid)) {
      fprintf(stderr,
              "attributes:component_full_name(): Warning:\n"
              "  can't find component table entry for Component #%d\n",
              cid);
      return nullptr;
    }
    template_path = Component_Field_Specs[cid].default_path;
  }

  std::string name = expand_template(attribute, template_path);
  // Checked before the copy below, which moves the name and its NUL into the fixed buffer.
  if (name.size() > kMaxFullName) {
    fprintf(stderr,
            "attributes:component_full_name(): Warning:\n"
            "  file name of %s component of %s is longer than %zu bytes\n",
            cid_name(cid), or_null(attribute->name), kMaxFullName);
    return nullptr;
  }
  memcpy(full_name_buffer, name.c_str(), name.size() + 1);
  if (!valid_cid(cid)) return full_name_buffer;  // no slot to record it in

  // The expansion may itself have declared this component; the name is
  // recorded as it stands (expanding it a second time would turn a "$" that
  // came from a directory name into a variable reference).
  Component *comp = attribute->components[cid];
  // The component gets its own copy because the buffer is reused by the next expansion.
  if (comp == nullptr) {
    new_component(attribute, cid, cl_strdup(full_name_buffer));
  } else {
    free(comp->path);
    comp->path = cl_strdup(full_name_buffer);
  }
  return full_name_buffer;
}

Component *declare_component(Attribute *attribute, int cid, const char *template_path) {
  if (attribute == nullptr) {
    fprintf(stderr,
            "attributes:declare_component(): \n"
            "  NULL attribute passed in declaration of %s component\n",
            cid_name(cid));
    return nullptr;
  }
  if (!valid_cid(cid)) {
    fprintf(stderr,
            "attributes:declare_component(): Warning:\n"
            "  can't find component table entry for Component #%d\n",
            cid);
    return nullptr;
  }
  Component *comp = attribute->components[cid];
  if (comp != nullptr) {
    fprintf(stderr,
            "attributes:declare_component(): Warning:\n"
            "  Component %s of %s declared twice\n",
            cid_name(cid), or_null(attribute->name));
    return comp;
  }
  // The component goes into its slot before the name is expanded, so component_full_name() fills
  // in this object instead of creating another. If the expansion fails, the path stays NULL and
  // the state is ComponentInvalid.
  comp = new_component(attribute, cid, nullptr);
  component_full_name(attribute, cid, template_path);
  return comp;
}

void declare_default_components(Attribute *attribute) {
  if (attribute == nullptr) {
    fprintf(stderr,
            "attributes:declare_default_components(): \n"
            "  NULL attribute passed -- can't create defaults\n");
    return;
  }
  for (int cid = 0; cid < CID_COUNT; cid++) {
    // Slots may already be filled by an explicit declaration or by a reference from another
    // template. Skipping them keeps their paths and avoids the "declared twice" warning.
    if (attribute->components[cid] == nullptr && MayHaveComponent(attribute->type, cid)) {
      declare_component(attribute, cid, nullptr);
    }
  }
}

ComponentState comp_component_state(Component *component) {
  if (component == nullptr) return ComponentInvalid;
  // Loaded data is tested first, so a component in memory counts as loaded even if its file has
  // since gone.
  if (component->data.data != nullptr) return ComponentLoaded;
  // A directory is never loaded as a file, so it reports missing whether or not it exists.
  if (component->id == CID_DIR) return ComponentMissing;
  if (component->path == nullptr) return ComponentInvalid;
  if (file_length(component->path) < 0) return ComponentMissing;
  return ComponentOnDisk;
}

ComponentState component_state(Attribute *attribute, int cid) {
  if (attribute == nullptr || !valid_cid(cid)) return ComponentInvalid;
  return comp_component_state(attribute->components[cid]);
}

// Returns NULL only for an undeclared component. In other cases the component comes back even when
// nothing could be loaded, so callers have to test data.data, as ensure_component() does.
Component *load_component(Attribute *attribute, int cid) {
  Component *comp = valid_cid(cid) ? attribute->components[cid] : nullptr;
  if (comp == nullptr) {
    fprintf(stderr,
            "attributes:load_component(): Warning:\n"
            "  Component %s is not declared for %s attribute\n",
            cid_name(cid), aid_name(attribute->type));
    return nullptr;
  }
  if (comp->data.data != nullptr) return comp;
  if (cid == CID_DIR || comp->path == nullptr) return comp;
  // A file that does not exist is no error here: the component is returned empty, with size 0 and
  // no message.
  if (file_length(comp->path) < 0) {
    comp->size = 0;
    return comp;
  }
  if (cl_debug) {
    fprintf(stderr, "CL: loading %s component of %s from %s\n", cid_name(cid),
            or_null(attribute->name), comp->path);
  }
  // The code descriptor needs more than a mapping, because decoding works from the header copy
  // kept in the attribute.
  if (cid == CID_CISCODE && attribute->type == ATTYPE_POSITIONAL) {
    load_code_descriptor(attribute, comp);
  } else if (read_file_into_blob(comp->path, MEMBLOB_MMAPPED, 4, &comp->data)) {
    comp->size = comp->data.nr_items;
  } else {
    warn_not_loadable(attribute, cid);
  }
  return comp;
}

// Stricter than load_component(): a non-NULL result means that the data is in memory.
Component *ensure_component(Attribute *attribute, int cid, int try_creation) {
  if (attribute == nullptr) return nullptr;
  Component *comp = valid_cid(cid) ? attribute->components[cid] : nullptr;
  if (comp == nullptr) {
    fprintf(stderr, "attributes:ensure_component(): Warning:\n  Undeclared component: %s\n",
            cid_name(cid));
    return nullptr;
  }
  if (comp->data.data != nullptr) return comp;
  if (comp->path == nullptr) {
    fprintf(stderr,
            "attributes:ensure_component(): Warning:\n"
            "  Can't ensure undefined/illegal %s component of %s\n",
            cid_name(cid), or_null(attribute->name));
    return nullptr;
  }
  // CID_DIR skips this branch and so ends in NULL, even for an existing directory.
  if (cid != CID_DIR && file_length(comp->path) >= 0) {
    load_component(attribute, cid);
    return comp->data.data != nullptr ? comp : nullptr;
  }
  // The flag only adds a message; nothing is created and the result is NULL either way.
  if (try_creation) {
    fprintf(stderr,
            "Sorry, but this program is not set up to allow the\n"
            "creation of corpus components. Please refer to the manuals\n"
            "or use the ''makeall'' tool.\n");
  }
  return nullptr;
}

int comp_drop_component(Component *component) {
  if (component == nullptr) return 0;
  Attribute *attr = component->attribute;
  if (attr != nullptr && valid_cid(component->id)) {
    // The slot is cleared before anything is freed, so the attribute never points at a released
    // component. A slot that holds a different component is left alone.
    if (attr->components[component->id] == component) attr->components[component->id] = nullptr;
    // State derived from the component goes before the data and path it was built from.
    forget_compressed_stream(attr, component->id);
    cl::positional_forget_component(attr, component->id);
  }
  mfree(&component->data);
  free(component->path);
  free(component);
  return 1;
}

int drop_component(Attribute *attribute, int cid) {
  if (attribute != nullptr && valid_cid(cid) && attribute->components[cid] != nullptr) {
    comp_drop_component(attribute->components[cid]);
  }
  // Also 1 when there was nothing to drop, so repeated calls are harmless.
  return 1;
}

void describe_component(Component *component) {
  // Indexed by ComponentState, so the order of the texts must follow the enumeration.
  static const char *const kStateText[] = {
      "loaded",
      "unloaded (valid & on disk)",
      "defined  (valid, but not on disk)",
      "undefined (not valid)",
  };
  printf("  Component %s:\n", cid_name(component->id));
  printf("    Attribute:   %s\n",
         component->attribute != nullptr ? or_null(component->attribute->name) : "(null)");
  printf("    Path/Value:  %s\n", or_null(component->path));
  // The state is worked out at this moment, including a look at the disk, so a file created since
  // the last call changes the text.
  printf("    State:       %s\n\n", kStateText[comp_component_state(component)]);
}

}  // extern "C"
