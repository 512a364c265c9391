# Starts a local Solana runtime from tools/chain (installed by scripts/setup) and runs the vault
# program on it through the Solana client, with the suite's own venues.
qx_test_labels(VaultSolanaChain io)
qx_test_cost(VaultSolanaChain 5)
target_link_libraries(test_VaultSolanaChain PRIVATE QuarvenixSigner)
if(TARGET solana_programs)
  add_dependencies(test_VaultSolanaChain solana_programs)
endif()
target_compile_definitions(test_VaultSolanaChain PRIVATE QX_SOLANA_VENUES="${QX_SOLANA_DIR}/venues.so")
