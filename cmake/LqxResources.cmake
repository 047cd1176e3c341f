# Lays out the application's read-only resources folder beside bin/:
#   Resources/ppOCRModel/{det,rec,cls}.onnx, keys.txt   built-in PaddleOCR models (PP-OCRv4)
#   Resources/models/PPOCRv5_SC_TC_EN_JP/               the second built-in PaddleOCR set (PP-OCRv5 mobile)
#   Resources/models/whisper/ggml-{base,tiny.en}.bin    built-in whisper models
#   Resources/models/silerovad/silero_vad.onnx          voice-activity model
#   Resources/models/OpenCCData/                        Chinese script conversion data
#   Resources/al_language_info.json and the rest of resources/
set(LQX_MODELS_PREFIX /opt/lqxocr-models CACHE PATH "Models installed by scripts/setup")

function(lqx_link_resource source target)
  if(EXISTS ${source})
    get_filename_component(parent ${target} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${source} ${target} SYMBOLIC)
  else()
    message(WARNING "missing resource ${source}: run scripts/setup")
  endif()
endfunction()

file(MAKE_DIRECTORY ${LQX_RESOURCES_DIR})
foreach(f det.onnx rec.onnx cls.onnx keys.txt)
  lqx_link_resource(${LQX_MODELS_PREFIX}/ppocr_v4/${f} ${LQX_RESOURCES_DIR}/ppOCRModel/${f})
endforeach()
foreach(f det.onnx rec.onnx cls.onnx keys.txt NOTICE PROVENANCE.md LICENSE)
  lqx_link_resource(${LQX_MODELS_PREFIX}/ppocr_v5/${f} ${LQX_RESOURCES_DIR}/models/PPOCRv5_SC_TC_EN_JP/${f})
endforeach()
foreach(f ggml-base.bin ggml-tiny.en.bin)
  lqx_link_resource(${LQX_MODELS_PREFIX}/whisper/${f} ${LQX_RESOURCES_DIR}/models/whisper/${f})
endforeach()
lqx_link_resource(${LQX_MODELS_PREFIX}/silero_vad.onnx ${LQX_RESOURCES_DIR}/models/silerovad/silero_vad.onnx)
lqx_link_resource(/usr/share/opencc ${LQX_RESOURCES_DIR}/models/OpenCCData)

# Files kept in the repository's resources/ folder are linked one by one, except what is compiled
# into the program (the translation, the .qrc files and their pictures, the build files).
file(GLOB_RECURSE lqx_repo_resources RELATIVE ${CMAKE_SOURCE_DIR}/resources ${CMAKE_SOURCE_DIR}/resources/*)
list(FILTER lqx_repo_resources EXCLUDE REGEX "^(i18n/|Resource/)|\\.(qrc|cpp|txt)$")
foreach(f ${lqx_repo_resources})
  lqx_link_resource(${CMAKE_SOURCE_DIR}/resources/${f} ${LQX_RESOURCES_DIR}/${f})
endforeach()
