// Frequency distributions over a subcorpus: the grouping of
// zel/results/grouping.h, flattened into an int array.

#include <climits>

#include "cl/access.h"
#include "jni/conversions.h"
#include "jni/host_calls.h"
#include "jni/host_errors.h"
#include "jni/memruzserver.h"
#include "jni/native_call_lock.h"
#include "zel/front/options.h"
#include "zel/results/grouping.h"

namespace {

using zel::host::DistributionSide;
using zel::host::FieldCode;
using zel::host::JavaText;

// The cells of group, each as its source id (with_source), target id and
// frequency, written into the new array inside a critical section.
jintArray cell_array(JNIEnv *env, const Group *group, bool with_source) {
  const int width = with_source ? 3 : 2;
  // Dividing first avoids overflow in the product below. With three ints per cell the limit is
  // 715827882 cells; one more would need 2147483649 ints, beyond INT_MAX.
  if (group->cell_count > INT_MAX / width) {
    ruz_errno = RUZ_CL_OUT_OF_MEMORY;
    return nullptr;
  }
  const jsize length = group->cell_count * width;
  jintArray array = env->NewIntArray(length);
  jint *out = array && length > 0
                  ? static_cast<jint *>(env->GetPrimitiveArrayCritical(array, nullptr))
                  : nullptr;
  // An empty group never asks for a pointer, so a null out counts as failure only when length is
  // above zero.
  if (array == nullptr || (length > 0 && out == nullptr)) {
    env->ExceptionClear();
    ruz_errno = RUZ_CL_OUT_OF_MEMORY;
    return nullptr;
  }
  // No other JNI call may be made until the array is released, so the loop only copies from native
  // memory.
  for (int c = 0; c < group->cell_count; c++) {
    const GroupCell &cell = group->count_cells[c];
    if (with_source) *out++ = cell.source_id;
    *out++ = cell.target_id;
    *out++ = cell.frequency;
  }
  // The loop has moved out forward by length elements, for example 6 for two cells of three ints.
  // Subtracting length restores the start address that the release call requires, and mode 0
  // commits the values.
  if (length > 0) env->ReleasePrimitiveArrayCritical(array, out - length, 0);
  return array;
}

// The distribution as an int array of its cells (host_calls.h).
jintArray distribution(JNIEnv *env, const char *spec, int cutoff, const DistributionSide *source,
                       const DistributionSide &target) {
  Group *group = zel::host::compute_distribution(spec, cutoff, source, target);
  if (group == nullptr) return nullptr;
  jintArray result = cell_array(env, group, source != nullptr);
  // Freed before the result is examined, so the group is released on success and failure alike;
  // the array holds copies.
  free_group(&group);
  // Set only on success, so that the RUZ_CL_OUT_OF_MEMORY stored by cell_array survives.
  if (result != nullptr) ruz_errno = RUZ_OK;
  return result;
}

}  // namespace

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_nfdist1(
    JNIEnv *env, jobject, jstring subcorpus, jint cutoff, jbyte field, jstring attribute) {
  // Declared first and so destroyed last: the strings below are released while the lock is still
  // held.
  zel::host::NativeCallLock lock;
  JavaText spec(env, subcorpus);
  JavaText name(env, attribute);
  // jbyte is signed, so the cast keeps codes in 0 to 255; a byte of -1 becomes 255. The name is
  // borrowed from the JavaText, which must outlive target.
  DistributionSide target{FieldCode(static_cast<unsigned char>(field)), name.get()};
  if (server_debug) zel::host::trace_distribution(spec.get(), cutoff, nullptr, target);
  return distribution(env, spec.get(), cutoff, nullptr, target);
}

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_nfdist2(
    JNIEnv *env, jobject, jstring subcorpus, jint cutoff, jbyte field1, jstring attribute1,
    jbyte field2, jstring attribute2) {
  zel::host::NativeCallLock lock;
  JavaText spec(env, subcorpus);
  JavaText name1(env, attribute1);
  JavaText name2(env, attribute2);
  // The first field and attribute form the source and the second the target, so each cell comes
  // back as source id, target id, frequency.
  DistributionSide source{FieldCode(static_cast<unsigned char>(field1)), name1.get()};
  DistributionSide target{FieldCode(static_cast<unsigned char>(field2)), name2.get()};
  if (server_debug) zel::host::trace_distribution(spec.get(), cutoff, &source, target);
  return distribution(env, spec.get(), cutoff, &source, target);
}
