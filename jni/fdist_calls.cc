// Frequency distributions over a subcorpus: the grouping of
// zel/results/grouping.h, flattened into an int array.

#include <climits>
#include <cstdio>

#include "cl/access.h"
#include "jni/conversions.h"
#include "jni/corpus_lookup.h"
#include "jni/field_codes.h"
#include "jni/host_errors.h"
#include "jni/memruzserver.h"
#include "jni/native_call_lock.h"
#include "zel/front/options.h"
#include "zel/results/grouping.h"

namespace {

using zel::host::JavaText;

// A field code argument.
class Field {
 public:
  explicit Field(jbyte code) : name_(ruz_field_name(static_cast<unsigned char>(code))) {}
  bool valid() const { return name_ != nullptr; }
  FieldType type() const { return valid() ? field_name_to_type(name_) : NoField; }
  const char *shown() const { return valid() ? name_ : "<invalid field>"; }

 private:
  const char *name_;
};

// One side of a distribution: a field and a plain attribute name.
struct Side {
  Field field;
  const char *attribute;
};

// The cells of group, each as its source id (with_source), target id and
// frequency, written into the new array inside a critical section.
jintArray CellArray(JNIEnv *env, const Group *group, bool with_source) {
  const int width = with_source ? 3 : 2;
  if (group->cell_count > INT_MAX / width) {
    ruz_errno = RUZ_CL_OUT_OF_MEMORY;
    return nullptr;
  }
  const jsize length = group->cell_count * width;
  jintArray array = env->NewIntArray(length);
  jint *out = array && length > 0
                  ? static_cast<jint *>(env->GetPrimitiveArrayCritical(array, nullptr))
                  : nullptr;
  if (array == nullptr || (length > 0 && out == nullptr)) {
    env->ExceptionClear();
    ruz_errno = RUZ_CL_OUT_OF_MEMORY;
    return nullptr;
  }
  for (int c = 0; c < group->cell_count; c++) {
    const GroupCell &cell = group->count_cells[c];
    if (with_source) *out++ = cell.source_id;
    *out++ = cell.target_id;
    *out++ = cell.frequency;
  }
  if (length > 0) env->ReleasePrimitiveArrayCritical(array, out - length, 0);
  return array;
}

// The distribution of target's values (per value of source, if given) over
// the subcorpus spec, keeping the values seen at least cutoff times.
jintArray Distribution(JNIEnv *env, const char *spec, int cutoff, const Side *source,
                       const Side &target) {
  CorpusList *cl = ruz_find_corpus(spec);
  if (cl == nullptr) return nullptr;
  if ((source != nullptr && !source->field.valid()) || !target.field.valid()) {
    ruz_errno = RUZ_ZEL_INVALID_FIELD;
    return nullptr;
  }
  // The grouping keeps cells above its cutoff: at least cutoff times.
  Group *group = compute_grouping(cl, source ? source->field.type() : NoField, 0,
                                  source ? source->attribute : nullptr, target.field.type(), 0,
                                  target.attribute, cutoff > 1 ? cutoff - 1 : 0);
  if (group == nullptr) {
    ruz_errno = RUZ_ZEL_GROUPING_FAILED;
    return nullptr;
  }
  jintArray result = CellArray(env, group, source != nullptr);
  free_group(&group);
  if (result != nullptr) ruz_errno = RUZ_OK;
  return result;
}

}  // namespace

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_nfdist1(
    JNIEnv *env, jobject, jstring subcorpus, jint cutoff, jbyte field, jstring attribute) {
  zel::host::NativeCallLock lock;
  JavaText spec(env, subcorpus);
  JavaText name(env, attribute);
  Side target{Field(field), name.get()};
  if (server_debug) {
    std::fprintf(stderr, "Ruz: RUZ_ZEL_FDIST_1('%s', %d, %s, %s)\n", cl::or_null(spec.get()),
                 cutoff, target.field.shown(), cl::or_null(name.get()));
  }
  return Distribution(env, spec.get(), cutoff, nullptr, target);
}

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_nfdist2(
    JNIEnv *env, jobject, jstring subcorpus, jint cutoff, jbyte field1, jstring attribute1,
    jbyte field2, jstring attribute2) {
  zel::host::NativeCallLock lock;
  JavaText spec(env, subcorpus);
  JavaText name1(env, attribute1);
  JavaText name2(env, attribute2);
  Side source{Field(field1), name1.get()};
  Side target{Field(field2), name2.get()};
  if (server_debug) {
    std::fprintf(stderr, "Ruz: RUZ_ZEL_FDIST_2('%s', %d, %s, %s, %s, %s)\n",
                 cl::or_null(spec.get()), cutoff, source.field.shown(), cl::or_null(name1.get()),
                 target.field.shown(), cl::or_null(name2.get()));
  }
  return Distribution(env, spec.get(), cutoff, &source, target);
}
