# Sanitizer and fuzzing builds. The flags are set for the whole tree before any target exists,
# so every library, program and test, wherever it is added, is instrumented without lines of
# its own.
#   QV_SANITIZE  AddressSanitizer and UndefinedBehaviorSanitizer (scripts/test.sh: build-asan)
#   QV_FUZZ      the same, plus libFuzzer coverage and the fuzz targets (clang only: build-fuzz)
# Every undefined-behaviour report stops the program, so a test or a fuzz run that hits one fails.
option(QV_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QV_FUZZ "Build everything for libFuzzer (ASan, UBSan, coverage) and the fuzz targets; needs clang" OFF)

if(QV_SANITIZE OR QV_FUZZ)
  set(QV_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  if(QV_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      message(FATAL_ERROR "QV_FUZZ needs clang (libFuzzer): configure with CC=clang-16 CXX=clang++-16")
    endif()
    list(APPEND QV_SANITIZER_FLAGS -fsanitize=fuzzer-no-link)
  endif()
  add_compile_options(${QV_SANITIZER_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # libstdc++ 12 offers std::expected only when the compiler announces the final C++20 concepts;
  # clang 16 implements what <expected> needs (conditionally trivial special members) but still
  # announces the earlier value.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L> -Wno-macro-redefined)
  list(REMOVE_ITEM QV_WARNINGS -Wno-maybe-uninitialized)
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND EXISTS "/usr/include/qpdf/JSON.hh")
  # Clang 16 in C++23 mode defines the defaulted virtual destructor of qpdf's JSON::JSON_array
  # while JSON is still incomplete (std::vector's destructor is constexpr) and stops. A copy of
  # the header with an empty destructor body, which runs once the class is complete, is read
  # first; the classes' layout and meaning stay the same.
  file(READ "/usr/include/qpdf/JSON.hh" qv_qpdf_json)
  set(qv_json_default "virtual ~JSON_array() = default;")
  string(FIND "${qv_qpdf_json}" "${qv_json_default}" qv_json_at)
  if(NOT qv_json_at EQUAL -1)
    string(REPLACE "${qv_json_default}" "virtual ~JSON_array() {}" qv_qpdf_json "${qv_qpdf_json}")
    file(WRITE "${CMAKE_BINARY_DIR}/clang-include/qpdf/JSON.hh" "${qv_qpdf_json}")
    include_directories(BEFORE SYSTEM "${CMAKE_BINARY_DIR}/clang-include")
  endif()
endif()
