# The Windows build: the static libraries' own needs, the C runtime's formatting and the
# programs linked so that SDL3.dll alone travels beside them.

# The static libarchive is built with liblzma and zlib and hashes through Windows' CNG.
find_package(LibLZMA REQUIRED)
set_property(TARGET LibArchive::LibArchive APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS LIBARCHIVE_STATIC)
set_property(TARGET LibArchive::LibArchive APPEND PROPERTY INTERFACE_LINK_LIBRARIES
  LibLZMA::LibLZMA ZLIB::ZLIB bcrypt)

# printf and its kin as C99 has them (%zu, %lld), in C as in C++, rather than the
# Microsoft C runtime's.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)

# libstdc++, libgcc and winpthread go into each program.
add_link_options(-static)

# skv_copy_sdl_beside_programs(DIR): every program under DIR finds SDL3.dll in its own
# folder, so each runs where it is built.
function(skv_copy_sdl_beside_programs dir)
  skv_program_folders(${dir} folders programs)
  list(REMOVE_DUPLICATES folders)
  set(copies)
  foreach(folder ${folders})
    set(copy ${folder}/SDL3.dll)
    add_custom_command(OUTPUT ${copy}
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:SDL3::SDL3-shared> ${copy}
      DEPENDS $<TARGET_FILE:SDL3::SDL3-shared> VERBATIM)
    list(APPEND copies ${copy})
  endforeach()
  add_custom_target(skv_sdl_dll DEPENDS ${copies})
  foreach(t ${programs})
    add_dependencies(${t} skv_sdl_dll)
  endforeach()
endfunction()

# skv_program_folders(DIR FOLDERS PROGRAMS): the executables under DIR and the folders
# they are written to.
function(skv_program_folders dir folders_var programs_var)
  set(folders ${${folders_var}})
  set(programs ${${programs_var}})
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(binary_dir DIRECTORY ${dir} PROPERTY BINARY_DIR)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      get_target_property(out ${t} RUNTIME_OUTPUT_DIRECTORY)
      if(NOT out)
        set(out ${binary_dir})
      endif()
      list(APPEND folders ${out})
      list(APPEND programs ${t})
    endif()
  endforeach()
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    skv_program_folders(${child} folders programs)
  endforeach()
  set(${folders_var} ${folders} PARENT_SCOPE)
  set(${programs_var} ${programs} PARENT_SCOPE)
endfunction()
