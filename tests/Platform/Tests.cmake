qx_test_labels(Platform io)

# A program that exits while a worker is still ending, started by the crypto exit test: only a
# build with the leak check sees what the ending left.
if(QX_SANITIZE)
  add_executable(probe_CryptoExit ${root}/Platform/Programs/CryptoExitProbe.cpp)
  target_link_libraries(probe_CryptoExit PRIVATE QuarvenixKit)
  add_dependencies(test_Platform probe_CryptoExit)
  target_compile_definitions(test_Platform PRIVATE QX_CRYPTO_EXIT_PROBE="$<TARGET_FILE:probe_CryptoExit>")
endif()
