# The Solana programs: freestanding C compiled by clang for the chain's virtual machine and laid
# out for its loader by tools/solana/pack.py (Debian's linker cannot link for this target).
#
#   the vault program  OnChain/SolanaVault/vault.c, committed built as QuarvenixVault.so beside
#                      it; the entry SolanaVaultProgram checks that the source still builds to
#                      exactly those bytes (OnChain/SolanaVault/Check.cmake; rebuild it with
#                      OnChain/SolanaVault/build)
#   the venues         tests/VaultSolanaChain/venues.c, the io suite's own markets
#
# Both build into solana/ of the build folder.
find_program(QX_BPF_CLANG NAMES clang clang-14)
# Debian's interpreter, not one a user's shell puts first.
find_program(QX_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(QX_PYTHON3 NAMES python3)

set(QX_SOLANA_FLAGS -target bpfel -O2 -fPIC -fno-builtin -ffreestanding -std=c11 -Wall -Wextra -Werror)
set(QX_SOLANA_DIR ${CMAKE_BINARY_DIR}/solana)

function(qx_solana_program name source)
  set(object ${QX_SOLANA_DIR}/${name}.o)
  set(output ${QX_SOLANA_DIR}/${name}.so)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QX_SOLANA_DIR}
    COMMAND ${QX_BPF_CLANG} ${QX_SOLANA_FLAGS} -c ${source} -o ${object}
    COMMAND ${QX_PYTHON3} ${CMAKE_SOURCE_DIR}/tools/solana/pack.py ${object} ${output}
    DEPENDS ${source} ${CMAKE_SOURCE_DIR}/OnChain/SolanaVault/sbf.h ${CMAKE_SOURCE_DIR}/tools/solana/pack.py
    COMMENT "Building the Solana program ${name}"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY QX_SOLANA_OUTPUTS ${output})
endfunction()

if(QX_BPF_CLANG AND QX_PYTHON3)
  qx_solana_program(QuarvenixVault ${CMAKE_SOURCE_DIR}/OnChain/SolanaVault/vault.c)
  qx_solana_program(venues ${CMAKE_SOURCE_DIR}/tests/VaultSolanaChain/venues.c)
  get_property(outputs GLOBAL PROPERTY QX_SOLANA_OUTPUTS)
  add_custom_target(solana_programs ALL DEPENDS ${outputs})

  add_test(NAME SolanaVaultProgram
    COMMAND ${CMAKE_COMMAND} -DBUILT=${QX_SOLANA_DIR}/QuarvenixVault.so
            -DCOMMITTED=${CMAKE_SOURCE_DIR}/OnChain/SolanaVault/QuarvenixVault.so
            -P ${CMAKE_SOURCE_DIR}/OnChain/SolanaVault/Check.cmake)
  set_tests_properties(SolanaVaultProgram PROPERTIES LABELS unit TIMEOUT 30)
  add_test(NAME SolanaPacker COMMAND ${QX_PYTHON3} ${CMAKE_SOURCE_DIR}/tools/solana/test_pack.py)
  set_tests_properties(SolanaPacker PROPERTIES LABELS unit TIMEOUT 60 ENVIRONMENT "QX_BPF_CLANG=${QX_BPF_CLANG}")
else()
  message(WARNING "clang or python3 is missing: the Solana programs are not built and their suites not run")
endif()
