# The bundled sample corpus: a short English text and its German version
# (sample/en.vrt, sample/de.vrt, written for zel), encoded into
# ${CMAKE_BINARY_DIR}/sample/registry and .../sample/data, with the two
# halves aligned sentence by sentence. Used by the demo.
include_guard(GLOBAL)
set(ZEL_SAMPLE_REGISTRY ${CMAKE_BINARY_DIR}/sample/registry)
set(ZEL_SAMPLE_DATA ${CMAKE_BINARY_DIR}/sample/data)
set(sample_src ${CMAKE_SOURCE_DIR}/sample)
set(sample_opts --quiet --verify --compress --registry ${ZEL_SAMPLE_REGISTRY}
    --attribute lemma --attribute pos --structure text:id,title --structure s:id)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/sample/sample.stamp
  COMMAND $<TARGET_FILE:zel-encode> ${sample_opts} --corpus sample_en
          --name "Sample corpus (English)" --property language=en
          --data ${ZEL_SAMPLE_DATA}/sample_en ${sample_src}/en.vrt
  COMMAND $<TARGET_FILE:zel-encode> ${sample_opts} --corpus sample_de
          --name "Sample corpus (German)" --property language=de
          --data ${ZEL_SAMPLE_DATA}/sample_de ${sample_src}/de.vrt
  COMMAND $<TARGET_FILE:zel-encode> align --quiet --registry ${ZEL_SAMPLE_REGISTRY}
          --source sample_en --target sample_de --by s_id
  COMMAND $<TARGET_FILE:zel-encode> align --quiet --registry ${ZEL_SAMPLE_REGISTRY}
          --source sample_de --target sample_en --by s_id
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/sample/sample.stamp
  DEPENDS zel-encode ${sample_src}/en.vrt ${sample_src}/de.vrt
  COMMENT "Encoding the sample corpus" VERBATIM)
add_custom_target(zel_sample_corpus ALL DEPENDS ${CMAKE_BINARY_DIR}/sample/sample.stamp)
